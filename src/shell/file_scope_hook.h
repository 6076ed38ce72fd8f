#pragma once
// The file facility asks this before touching a path: nullopt allows, a text refuses.
#include <functional>
#include <optional>
#include <string>

namespace zlm::shell {

using FileScopeCheck = std::function<std::optional<std::string>(const std::string& absolute_path)>;
void set_file_scope_check(FileScopeCheck check);
std::optional<std::string> check_file_scope(const std::string& absolute_path);

}  // namespace zlm::shell

namespace zlm::shell {
// Dialogs admit the paths the user picked.
using FileScopeAdmit = std::function<void(const std::string& path)>;
void set_file_scope_admit(FileScopeAdmit admit);
void admit_file_scope(const std::string& path);
}  // namespace zlm::shell
