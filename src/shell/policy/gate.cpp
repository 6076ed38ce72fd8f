/*
 * Answers what a window may do by joining the stored permissions with facts gathered during the
 * run. Command and event checks go straight to Permissions; check_path asks the file scope and,
 * for a window limited to its folder, the bound folder as well; showable draws on the scope and
 * the registered media paths. The mutex here guards the media set and the window folders, while
 * the scope locks its admitted paths itself. A limited window's folder must be bound before its
 * file commands, which are refused until then.
 */
#include "shell/policy/gate.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/http.h"

namespace zlm::policy {

namespace fs = std::filesystem;

namespace {
std::string forbidden(std::string_view path) { return "forbidden path: " + std::string(path); }

// Compares whole names, so "/w/ab" is not below "/w/a", and a folder is not below itself. The size
// test also keeps std::equal from reading past the end of s.
bool strictly_below(const fs::path& folder, const fs::path& p) {
  auto f = path_segments(folder), s = path_segments(p);
  return s.size() > f.size() && std::equal(f.begin(), f.end(), s.begin());
}
}  // namespace

// Only a reference to the permissions is kept, so they must outlive the gate.
Gate::Gate(const AppFolders& folders, const Permissions& permissions)
    : permissions_(permissions), scope_(folders, permissions.scope_allow(), permissions.scope_deny()) {}

Decision Gate::decide_command(std::string_view label, std::string_view key, bool own_page) const {
  return permissions_.decide_command(label, key, own_page);
}

Decision Gate::decide_emit(std::string_view label, std::string_view event,
                           std::optional<std::string_view> target) const {
  return permissions_.decide_emit(label, event, target);
}

PathDecision Gate::check_path(std::string_view label, std::string_view path, std::optional<BaseDir> base) const {
  PathDecision d;
  auto c = scope_.resolve(path, base);
  if (!c || !scope_.allows(*c)) {
    d.error = forbidden(path);
    return d;
  }
  const WindowLimit* lim = permissions_.limit_for(label);
  if (lim && lim->files_in_window_folder) {
    std::shared_lock lock(mutex_);
    auto it = window_folders_.find(label);
    // A window with this limit but no bound folder is refused, not left unlimited.
    if (it == window_folders_.end() || !strictly_below(it->second, *c)) {
      d.error = forbidden(path) + " (outside the folder of window \"" + std::string(label) + "\")";
      return d;
    }
  }
  d.allowed = true;
  d.path = std::move(*c);
  return d;
}

void Gate::admit_dialog_path(std::string_view path) { scope_.admit(path); }

Decision Gate::admit_media_path(std::string_view path) {
  auto c = canonical_path(path);
  if (!c) return Decision::refuse("not an absolute path: " + std::string(path));
  // The type is judged on the name the library holds and on the file it resolves to, so a
  // symlink "clip.mp4" cannot stand in for another kind of file.
  if (!is_media_file_name(path) || !is_media_file_name(c->string()))
    return Decision::refuse("not a media file: " + std::string(path));
  // Asks denied, not allows: library files may lie outside the allowed folders, just not under a
  // deny pattern.
  if (scope_.denied(*c)) return Decision::refuse(forbidden(path));
  std::unique_lock lock(mutex_);
  media_.insert(c->string());
  return Decision::allow();
}

void Gate::withdraw_media_path(std::string_view path) {
  auto c = canonical_path(path);
  std::unique_lock lock(mutex_);
  if (c) media_.erase(c->string());
  // The text as given goes too: if "/m/a.jpg" was admitted as itself and has since become a
  // symlink, its canonical form now names another file and would miss the old entry.
  media_.erase(std::string(path));
}

void Gate::bind_window_folder(std::string_view label, std::string_view folder) {
  auto c = canonical_path(folder);
  std::unique_lock lock(mutex_);
  // A folder without a canonical form drops the earlier binding, so the window does not keep
  // access to its old folder.
  if (c)
    window_folders_.insert_or_assign(std::string(label), *c);
  else
    window_folders_.erase(std::string(label));
}

void Gate::release_window_folder(std::string_view label) {
  std::unique_lock lock(mutex_);
  window_folders_.erase(std::string(label));
}

std::optional<fs::path> Gate::showable(std::string_view path) const {
  auto c = canonical_path(path);
  // Resolved afresh on each call, so a symlink is judged by its present target. The deny check
  // must precede the media lookup, which knows no patterns.
  if (!c || scope_.denied(*c)) return std::nullopt;
  if (scope_.allows(*c)) return c;
  std::shared_lock lock(mutex_);
  if (media_.count(c->string())) return c;
  return std::nullopt;
}

std::optional<std::string> query_value(std::string_view url, std::string_view key) {
  auto q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(q + 1);
  if (auto h = query.find('#'); h != std::string_view::npos) query = query.substr(0, h);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    auto eq = pair.find('=');
    std::string name(pair.substr(0, eq));
    // "+" is replaced before percent decoding so that an escaped plus survives: "a%2Bb+c" gives
    // "a+b c".
    std::replace(name.begin(), name.end(), '+', ' ');
    auto dname = http::percent_decode(name);
    if (!dname || *dname != key) continue;
    std::string value(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    std::replace(value.begin(), value.end(), '+', ' ');
    return http::percent_decode(value);
  }
  return std::nullopt;
}

bool is_media_file_name(std::string_view path) {
  static constexpr std::array<std::string_view, 16> kExt{"jpg", "jpeg", "png", "gif", "webp", "bmp", "svg",  "mp4",
                                                         "mov", "webm", "m4v", "avi", "mkv",  "pdf", "pptx", "ppt"};
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension: ".png" is refused, while "clip.old.MP4"
  // is judged as "mp4".
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return std::find(kExt.begin(), kExt.end(), ext) != kExt.end();
}

}  // namespace zlm::policy
