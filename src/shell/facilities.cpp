// The shell's platform-neutral facilities: they speak only to the Shell interface.
#include "shell/facilities.h"

#include "core/url.h"
#include "core/window_labels.h"
#include "shell/core.h"

namespace zlm::shell {

// Answers page calls by command name: a facility fills its table with command bodies while it is
// constructed, and this lookup runs the body stored under `cmd`, which acts through Shell and
// answers through the Responder. False means the table has no such command and leaves `respond`
// unused. The argument helpers below throw ArgError, and the catch here turns that into the error
// answer, so bodies need no try block for bad arguments. A body must do whatever may throw before
// it answers, or the call would be answered twice. The deep-link functions at the end work from
// command lines instead and send an event.
bool TableFacility::handle(Shell& shell, const std::string& cmd, Invocation& call, Responder& respond) {
  auto it = table_.find(cmd);
  if (it == table_.end()) return false;
  try {
    it->second(shell, call, respond);
  } catch (const std::exception& e) {  // ArgError and the bodies' own failures
    respond(Error{e.what()});
  }
  return true;
}

// An explicit null counts as missing, so {"value": null} fails just like {}. The result refers
// into `call.args` and is valid only while the call lives and its arguments stay unchanged.
const json& require_arg(const Invocation& call, const std::string& key) {
  // The object test comes first because `at` throws json's own error on anything but an object,
  // and the page would then not get the message naming the key and command.
  if (!call.args.is_object() || !call.args.contains(key) || call.args.at(key).is_null())
    throw ArgError("invalid args `" + key + "` for command `" + call.command + "`: command " + call.command +
                   " missing required key " + key);
  return call.args.at(key);
}

std::string arg_string(const Invocation& call, const std::string& key) {
  const json& v = require_arg(call, key);
  if (!v.is_string())
    throw ArgError("invalid args `" + key + "` for command `" + call.command + "`: expected a string");
  return v.get<std::string>();
}

// Integers and fractions both pass, so 5 arrives as 5.0, but the string "5" is refused. The range
// is left to the caller.
double arg_number(const Invocation& call, const std::string& key) {
  const json& v = require_arg(call, key);
  if (!v.is_number())
    throw ArgError("invalid args `" + key + "` for command `" + call.command + "`: expected a number");
  return v.get<double>();
}

// Only true and false pass; 0, 1 and "true" are errors, not converted.
bool arg_bool(const Invocation& call, const std::string& key) {
  const json& v = require_arg(call, key);
  if (!v.is_boolean())
    throw ArgError("invalid args `" + key + "` for command `" + call.command + "`: expected a boolean");
  return v.get<bool>();
}

namespace {

bool valid_event_name(const std::string& n) { return !n.empty() && in_name_alphabet(n); }

// The window a command acts on: the one named in the arguments, else the caller's own. A label
// that is no string is no error; it falls back to the caller as well.
std::string target_label(const Invocation& call) {
  if (call.args.is_object() && call.args.contains("label") && call.args["label"].is_string())
    return call.args["label"].get<std::string>();
  return call.label;
}

// Carries both coordinate systems: "position" and "size" come from the phys_ fields, the "logical"
// pair from the plain ones. A monitor without a name gets null rather than an empty string.
json monitor_json(const MonitorInfo& m) {
  return {
      {"name", m.name.empty() ? json(nullptr) : json(m.name)},        {"position", {{"x", m.phys_x}, {"y", m.phys_y}}},
      {"size", {{"width", m.phys_width}, {"height", m.phys_height}}}, {"logicalPosition", {{"x", m.x}, {"y", m.y}}},
      {"logicalSize", {{"width", m.width}, {"height", m.height}}},    {"scaleFactor", m.scale_factor}};
}

// The answer for commands that only succeed or fail: null on success. A false from Shell is always
// worded as a missing window, so a method with other reasons to fail needs its own message, as
// press_key has.
void ok(Responder& r, bool done, const std::string& label) {
  if (done)
    r(json(nullptr));
  else
    r(Error{"window not found: " + label});
}

template <class T>
void answer(Responder& r, const std::optional<T>& v, const std::string& label) {
  // Tests whether there is a value, not the value itself: for is_visible, a hidden window holds
  // false and answers false, while an empty optional becomes the error.
  if (v)
    r(json(*v));
  else
    r(Error{"window not found: " + label});
}

class EventFacility : public TableFacility {
 public:
  EventFacility() : TableFacility("event") {
    add("emit", [](Shell& s, Invocation& c, Responder& r) {
      std::string ev = arg_string(c, "event");
      if (!valid_event_name(ev)) return r(Error{"invalid event name: " + ev});
      // A missing payload goes out as null. Reading it with `value` needs an object, which
      // arg_string has already made sure of.
      s.emit(ev, c.args.value("payload", json(nullptr)));
      r(json(nullptr));
    });
    add("emit_to", [](Shell& s, Invocation& c, Responder& r) {
      std::string ev = arg_string(c, "event");
      if (!valid_event_name(ev)) return r(Error{"invalid event name: " + ev});
      // The target is read before emit_to runs, so a missing target throws and nothing is sent.
      s.emit_to(arg_string(c, "target"), ev, c.args.value("payload", json(nullptr)));
      r(json(nullptr));
    });
    // Listeners live in the page; the host only needs to know who takes over close requests.
    add("listen", [](Shell& s, Invocation& c, Responder& r) {
      // Other events are simply acknowledged, and a call without "event" compares as an empty
      // string and matches nothing. The flag is set for `c.label`, so a page can take over closing
      // only for its own window; unlisten clears it the same way.
      if (c.args.value("event", std::string()) == "zlm://window-close-requested")
        s.set_page_intercepts_close(c.label, true);
      r(json(nullptr));
    });
    add("unlisten", [](Shell& s, Invocation& c, Responder& r) {
      if (c.args.value("event", std::string()) == "zlm://window-close-requested")
        s.set_page_intercepts_close(c.label, false);
      r(json(nullptr));
    });
  }
};

class AppFacility : public TableFacility {
 public:
  AppFacility() : TableFacility("app") {
    add("name", [](Shell& s, Invocation&, Responder& r) { r(json(s.context().product_name)); });
    add("version", [](Shell& s, Invocation&, Responder& r) { r(json(s.context().version)); });
    add("identifier", [](Shell& s, Invocation&, Responder& r) { r(json(s.context().identifier)); });
    // Gives the same string as "version": the shell has no version of its own here.
    add("shell_version", [](Shell& s, Invocation&, Responder& r) { r(json(s.context().version)); });
    add("bundle_type", [](Shell&, Invocation&, Responder& r) { r(json(nullptr)); });
    add("supports_multiple_windows", [](Shell&, Invocation&, Responder& r) { r(json(true)); });
  }
};

// Turns a page's options into WindowOptions. The label is required, and `at` throws without it.
// Other absent keys take the defaults below, but a key present with the wrong type, null included,
// makes `value` throw; create_from_page reports both.
WindowOptions options_from(const json& o) {
  WindowOptions w;
  w.label = o.at("label").get<std::string>();
  w.url = o.value("url", std::string("index.html"));
  w.title = o.value("title", std::string());
  // Position is more lenient than the rest: an x or y that is no number is skipped and the field
  // keeps its initial state, since there is no default place to fill in.
  if (o.contains("x") && o["x"].is_number()) w.x = o["x"].get<double>();
  if (o.contains("y") && o["y"].is_number()) w.y = o["y"].get<double>();
  w.width = o.value("width", 800.0);
  w.height = o.value("height", 600.0);
  w.decorations = o.value("decorations", true);
  w.resizable = o.value("resizable", true);
  w.fullscreen = o.value("fullscreen", false);
  w.maximized = o.value("maximized", false);
  w.visible = o.value("visible", true);
  w.focus = o.value("focus", true);
  w.skip_taskbar = o.value("skipTaskbar", false);
  w.always_on_top = o.value("alwaysOnTop", false);
  // Only the exact word "disabled" turns throttling off; an absent key or any other string leaves
  // it on.
  w.background_throttling = o.value("backgroundThrottling", std::string("suspend")) != "disabled";
  return w;
}

void create_from_page(Shell& s, Invocation& c, Responder& r) {
  const json& o = require_arg(c, "options");
  WindowOptions w;
  // Caught here rather than in `handle` so that the json library's message gets a prefix saying
  // the options were at fault.
  try {
    w = options_from(o);
  } catch (const std::exception& e) {
    return r(Error{std::string("invalid window options: ") + e.what()});
  }
  // Pages may only open our own pages.
  if (w.url.find("://") != std::string::npos && w.url.rfind("zlm://localhost/", 0) != 0)
    return r(Error{"only the program's own pages can be opened in a window"});
  std::string err;
  if (!s.create_window(w, &err)) {
    // The failure reaches the caller twice, as an event and as the call's error, so a page
    // listening for the event hears of it without watching the answer.
    s.emit_to(c.label, "zlm://window-error", json{{"label", w.label}, {"error", err}});
    return r(Error{err});
  }
  r(json(nullptr));
}

class WindowFacility : public TableFacility {
 public:
  WindowFacility() : TableFacility("window") {
    add("create", create_from_page);
    add("get_all_windows", [](Shell& s, Invocation&, Responder& r) { r(json(s.window_labels())); });
    // Registers a command that takes just a window and maps to one Shell method. The stored body
    // captures the method pointer only, so it does not depend on this local helper, which ends
    // with the constructor.
    auto simple = [this](const char* name, bool (Shell::*fn)(const std::string&)) {
      add(name, [fn](Shell& s, Invocation& c, Responder& r) {
        auto l = target_label(c);
        ok(r, (s.*fn)(l), l);
      });
    };
    simple("show", &Shell::show);
    simple("hide", &Shell::hide);
    simple("set_focus", &Shell::set_focus);
    simple("unminimize", &Shell::unminimize);
    simple("minimize", &Shell::minimize);
    simple("maximize", &Shell::maximize);
    simple("toggle_maximize", &Shell::toggle_maximize);
    simple("internal_toggle_maximize", &Shell::toggle_maximize);
    simple("start_dragging", &Shell::start_dragging);
    simple("close", &Shell::close);
    simple("destroy", &Shell::destroy);
    // The same for yes-or-no questions, where an empty optional stands for an unknown window.
    auto query = [this](const char* name, std::optional<bool> (Shell::*fn)(const std::string&) const) {
      add(name, [fn](Shell& s, Invocation& c, Responder& r) {
        auto l = target_label(c);
        answer(r, (s.*fn)(l), l);
      });
    };
    query("is_minimized", &Shell::is_minimized);
    query("is_maximized", &Shell::is_maximized);
    query("is_fullscreen", &Shell::is_fullscreen);
    query("is_visible", &Shell::is_visible);
    query("is_focused", &Shell::is_focused);
    query("is_decorated", &Shell::is_decorated);
    query("is_resizable", &Shell::is_resizable);
    add("set_size", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      // Both numbers are read before set_size is entered, so one bad argument leaves the window as
      // it was.
      ok(r, s.set_size(l, arg_number(c, "width"), arg_number(c, "height")), l);
    });
    add("set_position", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      ok(r, s.set_position(l, arg_number(c, "x"), arg_number(c, "y")), l);
    });
    add("set_fullscreen", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      bool on = arg_bool(c, "value");
      // The monitor matters only when switching on, and only as an integer: {"value": true,
      // "monitor": 1} goes to monitor 1, while {"value": false, "monitor": 1} or a monitor of "1"
      // takes the plain call below.
      if (on && c.args.contains("monitor") && c.args["monitor"].is_number_integer())
        return ok(r, s.set_fullscreen_on_monitor(l, c.args["monitor"].get<int>()), l);
      ok(r, s.set_fullscreen(l, on), l);
    });
    add("set_decorations", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      ok(r, s.set_decorations(l, arg_bool(c, "value")), l);
    });
    add("set_resizable", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      ok(r, s.set_resizable(l, arg_bool(c, "value")), l);
    });
    add("set_title", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      ok(r, s.set_title(l, arg_string(c, "value")), l);
    });
    add("title", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      answer(r, s.title(l), l);
    });
    add("scale_factor", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      answer(r, s.scale_factor(l), l);
    });
    add("paint_count", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      auto v = s.paint_count(l);
      if (!v) return r(Error{"window not found: " + l});
      r(json{{"draws", v->draws}, {"area", v->area}, {"region", v->region}});
    });
    add("eval_in", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      const json args = c.args.is_object() && c.args.contains("args") ? c.args["args"] : json::array();
      // `r` is handed on, and eval_in gives the answer itself when it returns true. Here it is
      // answered only on false, which relies on eval_in not having used it in that case; snapshot
      // follows the same rule.
      if (!s.eval_in(l, arg_string(c, "script"), args, r)) r(Error{"window not found: " + l});
    });
    add("gdk_state", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      auto v = s.gdk_state(l);
      if (!v) return r(Error{"window not found: " + l});
      r(*v);
    });
    add("snapshot", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      if (!s.snapshot(l, r)) r(Error{"window not found: " + l});
    });
    add("press_key", [](Shell& s, Invocation& c, Responder& r) {
      auto l = target_label(c);
      auto key = arg_string(c, "key");
      // One false covers both an unknown window and an unknown key, so the message names both.
      if (!s.press_key(l, key)) return r(Error{"no window " + l + " or no key " + key});
      r(json(nullptr));
    });
    // For pairs of integers; `a` and `b` name the two halves in the answer. They are stored as
    // bare pointers, so pass string literals, which outlive the constructor.
    auto size = [this](const char* name, std::optional<std::pair<int, int>> (Shell::*fn)(const std::string&) const,
                       const char* a, const char* b) {
      add(name, [fn, a, b](Shell& s, Invocation& c, Responder& r) {
        auto l = target_label(c);
        auto v = (s.*fn)(l);
        if (!v) return r(Error{"window not found: " + l});
        r(json{{a, v->first}, {b, v->second}});
      });
    };
    size("inner_size", &Shell::inner_size, "width", "height");
    size("outer_size", &Shell::outer_size, "width", "height");
    size("inner_position", &Shell::inner_position, "x", "y");
    size("outer_position", &Shell::outer_position, "x", "y");
    add("available_monitors", [](Shell& s, Invocation&, Responder& r) {
      json out = json::array();
      for (const auto& m : s.monitors()) out.push_back(monitor_json(m));
      r(out);
    });
    add("current_monitor", [](Shell& s, Invocation& c, Responder& r) {
      // No monitor answers null, not the window error the other queries give, so an unknown label
      // cannot be told apart here.
      auto m = s.monitor_of(target_label(c));
      r(m ? monitor_json(*m) : json(nullptr));
    });
    add("primary_monitor", [](Shell& s, Invocation&, Responder& r) {
      auto all = s.monitors();
      // The first monitor in Shell's list is taken as the primary one, so the order of that list
      // matters. The empty check must come first, as front() on an empty vector is undefined.
      r(all.empty() ? json(nullptr) : monitor_json(all.front()));
    });
  }
};

class WebviewFacility : public TableFacility {
 public:
  WebviewFacility() : TableFacility("webview") {
    add("create_webview_window", create_from_page);
    add("get_all_webviews", [](Shell& s, Invocation&, Responder& r) { r(json(s.window_labels())); });
    add("set_webview_zoom", [](Shell& s, Invocation& c, Responder& r) {
      double v = arg_number(c, "value");
      // Both bounds are excluded: 0.1 and 10 are refused, 1.5 passes. Written as a negated range,
      // it would refuse NaN too.
      if (!(v > 0.1 && v < 10)) return r(Error{"zoom factor out of range"});
      // Uses the caller's label, not target_label: a page zooms only itself, and a "label"
      // argument has no effect.
      ok(r, s.set_zoom(c.label, v), c.label);
    });
    add("webview_size", [](Shell& s, Invocation& c, Responder& r) {
      auto v = s.inner_size(target_label(c));
      if (!v) return r(Error{"window not found"});
      r(json{{"width", v->first}, {"height", v->second}});
    });
    // The view is reported at its window's origin, matching webview_size, which gives the window's
    // inner size.
    add("webview_position", [](Shell& s, Invocation& c, Responder& r) { r(json{{"x", 0}, {"y", 0}}); });
  }
};

// Makes `add` public so a factory can fill the table from outside, which spares a small facility
// its own class. With nothing added, `handle` returns false for every command.
class NamedFacility : public TableFacility {
 public:
  using TableFacility::add;
  using TableFacility::TableFacility;
};

}  // namespace

std::unique_ptr<Facility> make_event_facility() { return std::make_unique<EventFacility>(); }
std::unique_ptr<Facility> make_app_facility() { return std::make_unique<AppFacility>(); }
std::unique_ptr<Facility> make_window_facility() { return std::make_unique<WindowFacility>(); }
std::unique_ptr<Facility> make_webview_facility() { return std::make_unique<WebviewFacility>(); }

std::unique_ptr<Facility> make_single_instance_facility() {
  // The guard itself runs inside Shell::run before any other facility starts.
  return std::make_unique<NamedFacility>("single-instance");
}

// Returns whether the command line held a link, not whether the console received it. Without one
// nothing is sent.
bool handle_deep_link_argv(EventSink& sink, const std::vector<std::string>& schemes,
                           const std::vector<std::string>& argv) {
  auto url = deep_link_from_argv(argv, schemes);
  if (!url) return false;
  // The payload is an array even though it holds a single address, so listeners must read its
  // first element.
  sink.emit_to(labels::kConsole, "deep-link://new-url", json::array({*url}));
  return true;
}

// Shell serves as the event sink here, and the schemes come from the program's context.
bool handle_deep_link_argv(Shell& shell, const std::vector<std::string>& argv) {
  return handle_deep_link_argv(shell, shell.context().deep_link_schemes, argv);
}

std::unique_ptr<Facility> make_deep_link_facility() {
  // No page may call the deep-link facility; it only turns command lines into events.
  return std::make_unique<NamedFacility>("deep-link");
}

std::unique_ptr<Facility> make_process_facility() {
  auto f = std::make_unique<NamedFacility>("process");
  f->add("restart", [](Shell& s, Invocation&, Responder& r) {
    // The answer goes out before the restart, since the restart replaces the process and nothing
    // could answer the page afterwards.
    r(json(nullptr));
    s.restart();
  });
  return f;
}

}  // namespace zlm::shell
