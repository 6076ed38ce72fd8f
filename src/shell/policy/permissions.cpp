/*
 * Reads the window permissions from JSON and decides which commands a window may call and which
 * events it may send. parse checks the document and throws on a fault it finds, so a finished
 * object has at least one capability, and its limits name only known commands. Decisions then join
 * two layers chosen by window label: capabilities grant facility commands, and the first matching
 * limit narrows them and alone opens program commands and events.
 */
#include "shell/policy/permissions.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace zlm::policy {

namespace detail {
extern const unsigned char permissions_json[];
}

namespace {

using nlohmann::json;

bool contains(const std::vector<std::string>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

[[noreturn]] void fault(const std::string& what) { throw std::runtime_error("window permissions: " + what); }

// Null is not a list, so callers that pass json() as the default make their key required, while
// those that pass json::array() make it optional.
std::vector<std::string> strings(const json& j, const char* what) {
  if (!j.is_array()) fault(std::string(what) + " must be a list");
  std::vector<std::string> out;
  for (const auto& v : j) {
    if (!v.is_string() || v.get_ref<const std::string&>().empty()) fault(std::string(what) + " holds a non-text entry");
    out.push_back(v.get<std::string>());
  }
  return out;
}

// A list, or the text "*" for everything.
void list_or_all(const json& j, const char* what, bool& all, std::vector<std::string>& list) {
  // With "*" the list stays empty and only the flag is set, so a check has to look at both.
  if (j.is_string() && j.get<std::string>() == "*") {
    all = true;
    return;
  }
  list = strings(j, what);
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

// The pattern must cover the whole label, case included. "*" also matches nothing, and an empty
// pattern fits only an empty label.
bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative wildcard match with backtracking to the last "*".
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // Gives the last "*" one more character and retries behind it. For "a*b" and "axbb", the
      // star first takes "x"; the "b" that follows leaves one character over, so the star grows to
      // "xb" and the last "b" fits.
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Permissions Permissions::parse(std::string_view text) {
  // Bad JSON comes back as a discarded value instead of a parse exception, so it ends in the same
  // fault as a document that is not an object.
  json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) fault("not a JSON object");
  Permissions p;

  for (const auto& c : doc.value("capabilities", json::array())) {
    Capability cap;
    cap.identifier = c.value("identifier", "");
    if (cap.identifier.empty()) fault("a capability has no identifier");
    cap.windows = strings(c.value("windows", json()), "capability windows");
    cap.commands = strings(c.value("commands", json()), "capability commands");
    // decide_command tells facility commands by the same "plugin:" prefix; a key without it could
    // be granted here and still never be found there.
    for (const auto& k : cap.commands)
      if (k.rfind("plugin:", 0) != 0 || k.find('|') == std::string::npos) fault("bad command key " + k);
    p.capabilities_.push_back(std::move(cap));
  }
  if (p.capabilities_.empty()) fault("no capabilities");

  const json& scope = doc.value("fileScope", json::object());
  p.scope_allow_ = strings(scope.value("allow", json::array()), "file scope allow");
  p.scope_deny_ = strings(scope.value("deny", json::array()), "file scope deny");
  p.program_ = strings(doc.value("programCommands", json()), "program commands");

  for (const auto& w : doc.value("windowLimits", json::array())) {
    WindowLimit lim;
    lim.windows = strings(w.value("windows", json()), "limit windows");
    list_or_all(w.value("programCommands", json::array()), "limit program commands", lim.all_program, lim.program);
    list_or_all(w.value("facilityCommands", json::array()), "limit facility commands", lim.all_facility, lim.facility);
    const json& ev = w.value("events", json::array());
    if (ev.is_string() && ev.get<std::string>() == "*") {
      lim.all_events = true;
    } else if (ev.is_array()) {
      for (const auto& e : ev) {
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) fault("bad event rule");
        // A rule without "to" permits sending to every window at once.
        lim.events.push_back({e["name"].get<std::string>(), e.value("to", "*")});
      }
    } else {
      fault("bad event rules");
    }
    const std::string files = w.value("files", "");
    if (!files.empty() && files != "window-folder") fault("unknown file limit " + files);
    lim.files_in_window_folder = files == "window-folder";

    // Program commands and capabilities must be read before the limits, since both loops look
    // names up in them. A misspelt name thus stops loading instead of quietly allowing nothing.
    for (const auto& name : lim.program)
      if (!contains(p.program_, name)) fault("limit names an unknown program command " + name);
    for (const auto& key : lim.facility) {
      bool granted = std::any_of(p.capabilities_.begin(), p.capabilities_.end(),
                                 [&](const Capability& c) { return contains(c.commands, key); });
      if (!granted) fault("limit names a command no capability grants: " + key);
    }
    p.limits_.push_back(std::move(lim));
  }
  return p;
}

const Permissions& Permissions::embedded() {
  // Parsed once, on the first call, even with several threads calling. The byte array must end in
  // a NUL, because its length is taken as that of a C string. If parse throws, the next call tries
  // again.
  static const Permissions p = parse(reinterpret_cast<const char*>(detail::permissions_json));
  return p;
}

bool Permissions::is_program_command(std::string_view name) const { return contains(program_, name); }

const WindowLimit* Permissions::limit_for(std::string_view label) const {
  // The first match in document order wins and limits are not merged, so a limit for "main" must
  // stand before one for "*".
  for (const auto& lim : limits_)
    for (const auto& pat : lim.windows)
      if (label_matches(pat, label)) return &lim;
  return nullptr;
}

Decision Permissions::decide_command(std::string_view label, std::string_view key, bool own_page) const {
  if (!own_page) return Decision::refuse(quoted(key) + " refused: only the program's own pages may call the host");

  const WindowLimit* lim = limit_for(label);
  if (is_program_command(key)) {
    // Program commands need no capability, but a window that no limit matches gets none of them.
    if (lim && (lim->all_program || contains(lim->program, key))) return Decision::allow();
    return Decision::refuse("command " + quoted(key) + " is not allowed for window " + quoted(label));
  }
  if (key.rfind("plugin:", 0) != 0) return Decision::refuse("command " + std::string(key) + " not found");

  // Kept apart for the refusal text: listed means that some capability names the command, granted
  // that one of them also covers this window. The loop goes on after a miss because a later
  // capability may still grant it.
  bool listed = false, granted = false;
  for (const auto& cap : capabilities_) {
    if (!contains(cap.commands, key)) continue;
    listed = true;
    for (const auto& pat : cap.windows)
      if (label_matches(pat, label)) granted = true;
  }
  if (!listed)
    return Decision::refuse(quoted(key) + " not allowed: the window permissions do not grant it to any window");
  // Both layers must agree: a capability that covers the window, and a limit that lets the command
  // through. A window without a limit is refused even when granted.
  if (!granted || !lim || !(lim->all_facility || contains(lim->facility, key)))
    return Decision::refuse(quoted(key) + " not allowed for window " + quoted(label));
  return Decision::allow();
}

Decision Permissions::decide_emit(std::string_view label, std::string_view name,
                                  std::optional<std::string_view> target) const {
  const WindowLimit* lim = limit_for(label);
  if (lim && lim->all_events) return Decision::allow();
  if (lim) {
    for (const auto& rule : lim->events) {
      if (rule.name != name) continue;
      // "*" permits only a send without a target, and a label only a send to exactly that window.
      // A rule to "main" therefore refuses a broadcast, and a rule to "*" refuses a send aimed at
      // "main"; allowing both takes two rules.
      if (rule.to == "*" ? !target.has_value() : (target && *target == rule.to)) return Decision::allow();
    }
  }
  std::string where = target ? "to window " + quoted(*target) : std::string("to every window");
  return Decision::refuse("event " + quoted(name) + " may not be sent " + where + " from window " + quoted(label));
}

}  // namespace zlm::policy
