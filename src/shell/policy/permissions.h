#pragma once
// The window permissions compiled into the program (app-config/permissions.json): which window may
// call which facility command and which of the program's own commands, which events a window may
// send, and the stored file-scope patterns. Immutable; safe to share between threads.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/policy/decision.h"

namespace zlm::policy {

// "*" stands for any run of characters (also none); everything else matches itself.
bool label_matches(std::string_view pattern, std::string_view label);

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;   // label patterns
  std::vector<std::string> commands;  // "plugin:<facility>|<command>"
};

struct EventRule {
  std::string name;
  std::string to;  // "*" = sent to every window (emit); else the one target label (emit_to)
};

// What one kind of window may use, on top of what the capabilities grant. A window whose label
// matches no limit may call nothing at all.
struct WindowLimit {
  std::vector<std::string> windows;
  bool all_program = false;
  std::vector<std::string> program;
  bool all_facility = false;
  std::vector<std::string> facility;
  bool all_events = false;
  std::vector<EventRule> events;
  bool files_in_window_folder = false;  // file commands only inside the folder bound to the window
};

class Permissions {
 public:
  // Parses and checks a permissions document; throws std::runtime_error naming the fault.
  static Permissions parse(std::string_view json_text);
  // The document compiled into the program (parsed once).
  static const Permissions& embedded();

  // Whether a page may call `key` (a facility key "plugin:fs|read_text_file" or a program command
  // name such as "dev_log"). `own_page` is false for any frame or page not served from our origin.
  Decision decide_command(std::string_view label, std::string_view key, bool own_page) const;

  // Whether `label` may send event `name` to every window (`target` empty) or to one window.
  Decision decide_emit(std::string_view label, std::string_view name, std::optional<std::string_view> target) const;

  // The limit that applies to `label`, or null when none does.
  const WindowLimit* limit_for(std::string_view label) const;

  bool is_program_command(std::string_view name) const;

  const std::vector<Capability>& capabilities() const { return capabilities_; }
  const std::vector<std::string>& scope_allow() const { return scope_allow_; }
  const std::vector<std::string>& scope_deny() const { return scope_deny_; }
  const std::vector<std::string>& program_commands() const { return program_; }
  const std::vector<WindowLimit>& limits() const { return limits_; }

 private:
  std::vector<Capability> capabilities_;
  std::vector<std::string> scope_allow_, scope_deny_;
  std::vector<std::string> program_;
  std::vector<WindowLimit> limits_;
};

}  // namespace zlm::policy
