#pragma once
// The file scope of the file facility: the stored allow and deny patterns over the application
// folders, plus the paths the user picked in a dialog during this run. A deny always wins.
#include <filesystem>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/policy/decision.h"
#include "shell/policy/path_glob.h"

namespace zlm::policy {

// The per-user folders, named by the identifier ($APPCONFIG, $APPDATA, $APPLOCALDATA, $APPCACHE,
// $APPLOG). An empty folder stands for nothing. `webview_data` is the web view's own data folder
// (cookies, local storage); it is denied together with everything below it.
struct AppFolders {
  std::filesystem::path config, data, local_data, cache, log;
  std::filesystem::path webview_data;
};

// Base folders that a relative path may be given against.
enum class BaseDir { AppConfig, AppData, AppLocalData, AppCache, AppLog };

class FileScope {
 public:
  // The scope stored in the embedded permissions.
  explicit FileScope(const AppFolders& folders);
  FileScope(const AppFolders& folders, const std::vector<std::string>& allow, const std::vector<std::string>& deny);
  FileScope(const FileScope&) = delete;
  FileScope& operator=(const FileScope&) = delete;

  // The canonical path that a command must act on: `path` itself when absolute, else `path` below
  // the base folder. nullopt when it names no absolute path.
  std::optional<std::filesystem::path> resolve(std::string_view path, std::optional<BaseDir> base = {}) const;

  // For canonical paths (from resolve or canonical_path).
  bool denied(const std::filesystem::path& canonical) const;
  // Whether a denied path may lie below: a recursive remove or a move of it would reach that path.
  bool holds_denied(const std::filesystem::path& canonical) const;
  bool allows(const std::filesystem::path& canonical) const;  // allowed or admitted, and not denied

  // A path chosen in an open or save dialog: admitted for the rest of the run (the file itself;
  // a save target need not exist yet).
  void admit(std::string_view path);

  const std::filesystem::path& folder(BaseDir base) const;

 private:
  std::filesystem::path folders_[5];
  std::vector<PathPattern> allow_, deny_;
  mutable std::shared_mutex mutex_;
  std::set<std::string> admitted_;
};

}  // namespace zlm::policy
