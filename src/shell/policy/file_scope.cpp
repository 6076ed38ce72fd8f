/*
 * Decides which file paths lie within the scope. Construction compiles the allow and deny patterns
 * against canonical folders; resolve then turns a request into one canonical path, and the checks
 * split that path into names and try the patterns on them. Folders and patterns stay fixed after
 * construction, so only the set of admitted paths needs the mutex.
 */
#include "shell/policy/file_scope.h"

#include <mutex>
#include <stdexcept>

#include "shell/policy/permissions.h"

namespace zlm::policy {

namespace fs = std::filesystem;

namespace {
// Folders take the same canonical form as requested paths; otherwise a folder reached through a
// symlink would match none of them.
fs::path canonical_folder(const fs::path& p) {
  if (p.empty()) return {};
  auto c = canonical_path(p.string());
  return c ? *c : fs::path{};
}
}  // namespace

FileScope::FileScope(const AppFolders& folders)
    : FileScope(folders, Permissions::embedded().scope_allow(), Permissions::embedded().scope_deny()) {}

FileScope::FileScope(const AppFolders& folders, const std::vector<std::string>& allow,
                     const std::vector<std::string>& deny) {
  // The order must follow both BaseDir, whose value folder() uses as an index, and the names array
  // below.
  folders_[0] = canonical_folder(folders.config);
  folders_[1] = canonical_folder(folders.data);
  folders_[2] = canonical_folder(folders.local_data);
  folders_[3] = canonical_folder(folders.cache);
  folders_[4] = canonical_folder(folders.log);
  auto folder_of = [this](std::string_view var) -> std::optional<fs::path> {
    static constexpr std::string_view names[5] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};
    for (int i = 0; i < 5; ++i)
      if (var == names[i]) return folders_[i];
    throw std::invalid_argument("unknown folder variable in the file scope: " + std::string(var));
  };
  for (const auto& a : allow)
    if (auto p = PathPattern::compile(a, folder_of)) allow_.push_back(std::move(*p));
  for (const auto& d : deny)
    if (auto p = PathPattern::compile(d, folder_of)) deny_.push_back(std::move(*p));
  if (fs::path w = canonical_folder(folders.webview_data); !w.empty()) {
    // Ignores the variable's name. As w is not empty, compile returns a pattern and both
    // dereferences hold.
    auto own = [&](std::string_view) -> std::optional<fs::path> { return w; };
    deny_.push_back(*PathPattern::compile("$WEBVIEW", own));
    deny_.push_back(*PathPattern::compile("$WEBVIEW/**", own));
  }
}

const fs::path& FileScope::folder(BaseDir base) const { return folders_[static_cast<int>(base)]; }

std::optional<fs::path> FileScope::resolve(std::string_view path, std::optional<BaseDir> base) const {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path p{std::string(path)};
  if (p.is_absolute()) return canonical_path(path);
  if (!base || path.empty()) return std::nullopt;
  const fs::path& root = folder(*base);
  if (root.empty()) return std::nullopt;
  // Canonical only after the join, so "../x" may leave the base folder; the patterns then judge
  // where it really ends.
  return canonical_path((root / p).string());
}

bool FileScope::denied(const fs::path& canonical) const {
  auto segs = path_segments(canonical);
  for (const auto& d : deny_)
    if (d.matches(segs)) return true;
  return false;
}

bool FileScope::holds_denied(const fs::path& canonical) const {
  auto segs = path_segments(canonical);
  for (const auto& d : deny_)
    if (d.may_match_below(segs)) return true;
  return false;
}

bool FileScope::allows(const fs::path& canonical) const {
  auto segs = path_segments(canonical);
  // Denies come first, so neither an allow pattern nor a dialog pick can override one.
  for (const auto& d : deny_)
    if (d.matches(segs)) return false;
  for (const auto& a : allow_)
    if (a.matches(segs)) return true;
  std::shared_lock lock(mutex_);
  // Compares the whole path: admitting a folder does not admit the files in it.
  return admitted_.count(canonical.string()) > 0;
}

void FileScope::admit(std::string_view path) {
  auto c = canonical_path(path);
  if (!c) return;
  std::unique_lock lock(mutex_);
  admitted_.insert(c->string());
}

}  // namespace zlm::policy
