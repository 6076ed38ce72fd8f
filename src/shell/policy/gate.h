#pragma once
// The permission gate the shell asks before it runs anything a page calls, and before the file
// listener shows a file. Thread-safe: decisions may come from the main loop and the listener's
// threads while dialogs and the console admit paths.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "shell/policy/decision.h"
#include "shell/policy/file_scope.h"
#include "shell/policy/permissions.h"

namespace zlm::policy {

struct PathDecision : Decision {
  std::filesystem::path path;  // the canonical path the command must act on, when allowed
};

class Gate {
 public:
  explicit Gate(const AppFolders& folders, const Permissions& permissions = Permissions::embedded());
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // A page's call of a facility command ("plugin:fs|read_text_file") or a program command
  // ("dev_log"). `own_page`: the caller is a top frame served from our own origin.
  Decision decide_command(std::string_view label, std::string_view key, bool own_page) const;

  // "plugin:event|emit" (`target` empty) and "plugin:event|emit_to" (`target` the label): which
  // events a window may send where. Call after decide_command allowed the command.
  Decision decide_emit(std::string_view label, std::string_view event, std::optional<std::string_view> target) const;

  // Every path argument of a file command, after decide_command allowed the command. `base` for
  // a relative path. On success `path` is the canonical path to act on.
  PathDecision check_path(std::string_view label, std::string_view path, std::optional<BaseDir> base = {}) const;

  // A path the user picked in an open or save dialog: file commands and the file listener may
  // use it for the rest of the run.
  void admit_dialog_path(std::string_view path);

  // A file the media library holds (the console registers them at load and on adding): the file
  // listener may show it. Only media file types are taken.
  Decision admit_media_path(std::string_view path);
  // The file left the media library: the listener stops showing it (unless another rule allows it).
  void withdraw_media_path(std::string_view path);

  // The folder a window was given for its files (the PPTX worker's "dir"): its file commands must
  // stay inside it. Binding again replaces the folder; release when the window is gone.
  void bind_window_folder(std::string_view label, std::string_view folder);
  void release_window_folder(std::string_view label);

  // The canonical path the file listener may show for a decoded absolute request path, or nullopt.
  // Whether it is a regular file is the listener's check (it opens the file).
  std::optional<std::filesystem::path> showable(std::string_view path) const;

  const Permissions& permissions() const { return permissions_; }
  const FileScope& scope() const { return scope_; }

 private:
  const Permissions& permissions_;
  FileScope scope_;
  mutable std::shared_mutex mutex_;
  std::set<std::string> media_;
  std::map<std::string, std::filesystem::path, std::less<>> window_folders_;
};

// The value of `key` in the query of `url` ("+" and percent escapes decoded), e.g. the worker
// window's "dir". nullopt when absent or malformed.
std::optional<std::string> query_value(std::string_view url, std::string_view key);

// File types the media library holds (the media dialog's filter).
bool is_media_file_name(std::string_view path);

}  // namespace zlm::policy
