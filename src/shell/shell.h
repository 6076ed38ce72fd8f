#pragma once
// Our window shell: windows with web views by label, the asset scheme, the page bridge, events
// and facilities. Nothing above this header knows which platform backend implements it: the
// shared logic is the core (core.h, shell.cpp), and a backend (gtk/) implements its hooks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_context.h"
#include "core/events.h"
#include "core/services.h"
#include "shell/policy/file_scope.h"

namespace zlm::policy {
class Gate;
}

namespace zlm::shell {

using json = nlohmann::json;

// Options a page or the host may pass when creating a web-view window (logical pixels).
struct WindowOptions {
  std::string label;
  std::string url = "index.html";  // a page of the asset table, with its query
  std::string title;
  std::optional<double> x, y;
  double width = 800, height = 600;
  bool decorations = true;
  bool resizable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool skip_taskbar = false;
  bool always_on_top = false;
  bool background_throttling = true;
};

struct MonitorInfo {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // logical
  int phys_x = 0, phys_y = 0, phys_width = 0, phys_height = 0;
  double scale_factor = 1;
};

// An answer to a page call: JSON, raw bytes, or an error text.
struct Bytes {
  std::vector<unsigned char> data;
};
struct Error {
  std::string message;
};
// A JSON answer already serialised (keeps the producer's key order).
struct RawJson {
  std::string text;
};
using Reply = std::variant<json, Bytes, Error, RawJson>;
using Responder = std::function<void(Reply)>;  // call once, from any thread

// A page's call, as the bridge received it.
struct Invocation {
  std::string command;
  json args;                        // camelCase keys
  std::vector<unsigned char> body;  // binary calls: the raw bytes
  std::string label;                // the calling window
};

// Window notifications handed to the host's window-event handler.
struct WindowEvent {
  WindowEventKind kind;
  std::string label;
  bool focused = false;
  std::int64_t at_ms = 0;     // Focus: when it happened (ms since the epoch), 0 for now
  int width = 0, height = 0;  // Resized: physical inner size
  // CloseRequested: set by a handler to keep the window open.
  bool prevent_close = false;
};

class Shell;
class ShellCore;

// A facility: a named group of page commands ("plugin:<name>|<command>") with its own start-up.
class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string name() const = 0;
  virtual void init(Shell& shell) {}
  // Handles "plugin:<name>|<cmd>"; returns false when it has no such command.
  virtual bool handle(Shell& shell, const std::string& cmd, Invocation& call, Responder& respond) { return false; }
};

struct RunOptions {
  bool automation = false;    // under WebKitWebDriver (tests)
  std::string data_root;      // tests: every application folder below this one
  int lan_port = 0;           // tests: the LAN server's port (0: the program's own)
  std::string services_file;  // tests (with automation only): a JSON file replacing the online service settings
  bool no_office = false;     // tests (with automation only): presentations are never converted to PDF
  // tests (with automation only): a text write to a file of this name stops halfway for good, after
  // creating "<data root>/write-held", so a test can kill the program inside the write
  std::string hold_write;
  // tests (with automation only): with hold_write, the hold waits for a text write to a file of
  // this name first, so that the held write is one of a chosen change and not a start-up save
  std::string hold_after;
  // tests (with automation only): a rename onto a file of this name fails, as over a file the
  // system will not let be replaced
  std::string refuse_rename;
  // tests (with automation only): the watchdog ends a web process silent this long (ms); under
  // automation it is off otherwise
  long watchdog_ms = 0;
  // tests (with automation only): a page lost this soon after its load (ms) is taken for lost to
  // what it draws (the console held back, an output's row counted); 0 keeps the program's own
  long lost_soon_ms = 0;
  // tests (with automation only): "gl" or "software" stands for the painting rule's answer, so a
  // test can see what the shell does with either on any machine
  std::string painting;
};

class Shell : public EventSink {
 public:
  using CommandHandler = std::function<void(Invocation, Responder)>;
  using WindowEventHandler = std::function<void(WindowEvent&)>;
  using SetupHook = std::function<void(Shell&)>;
  using SecondInstanceHandler = std::function<void(Shell&, std::vector<std::string> argv, std::string cwd)>;
  using HostListener = std::function<void(const json& payload)>;

  static Shell& create(AppContext context, RunOptions options);
  static Shell* instance();

  ~Shell() override;

  // Builder steps, before run().
  void add_facility(std::unique_ptr<Facility> f);
  void on_window_event(WindowEventHandler h);
  void set_setup(SetupHook h);
  void set_command_handler(CommandHandler h);
  void set_second_instance_handler(SecondInstanceHandler h);

  // Initialises the facilities in registration order (the single-instance guard acts here: a
  // second launch hands over its command line and the process exits 0), creates the configured
  // windows, runs the setup hook and the event loop. Returns the loop's exit code.
  int run(int argc, char** argv);

  const AppContext& context() const;
  // Per-user application folders named after the identifier (below --data-root in tests).
  const policy::AppFolders& folders() const;
  const RunOptions& options() const;
  // The online service settings of this run (build settings, or a test run's replacement).
  const ServiceSettings& services() const;

  // Windows (event-loop thread only).
  bool create_window(const WindowOptions& o, std::string* error);
  bool has_window(const std::string& label) const;
  std::vector<std::string> window_labels() const;
  bool show(const std::string& label);
  bool hide(const std::string& label);
  bool set_focus(const std::string& label);
  bool unminimize(const std::string& label);
  bool minimize(const std::string& label);
  bool maximize(const std::string& label);
  bool toggle_maximize(const std::string& label);
  std::optional<bool> is_minimized(const std::string& label) const;
  std::optional<bool> is_maximized(const std::string& label) const;
  std::optional<bool> is_visible(const std::string& label) const;
  std::optional<bool> is_fullscreen(const std::string& label) const;
  std::optional<bool> is_focused(const std::string& label) const;
  std::optional<bool> is_decorated(const std::string& label) const;
  std::optional<bool> is_resizable(const std::string& label) const;
  bool set_size(const std::string& label, double w, double h);
  bool set_position(const std::string& label, double x, double y);
  bool set_fullscreen(const std::string& label, bool on);
  bool set_fullscreen_on_monitor(const std::string& label, int monitor_index);
  bool set_decorations(const std::string& label, bool on);
  bool set_resizable(const std::string& label, bool on);
  bool set_title(const std::string& label, const std::string& title);
  std::optional<std::string> title(const std::string& label) const;
  bool start_dragging(const std::string& label);
  std::optional<std::pair<int, int>> inner_size(const std::string& label) const;      // physical
  std::optional<std::pair<int, int>> outer_size(const std::string& label) const;      // physical
  std::optional<std::pair<int, int>> inner_position(const std::string& label) const;  // physical
  std::optional<std::pair<int, int>> outer_position(const std::string& label) const;  // physical
  std::optional<double> scale_factor(const std::string& label) const;
  // With --automation: the web view's draws so far, the pixels their clip rectangles covered, and
  // the pixels of the clip regions themselves (far-apart damage makes the rectangle larger).
  struct PaintCount {
    std::uint64_t draws = 0, area = 0, region = 0;
  };
  std::optional<PaintCount> paint_count(const std::string& label) const;
  // With --automation: runs a script body (with `arguments`) in the window's page and answers its
  // value as JSON, so tests read another window without moving the focus to it.
  bool eval_in(const std::string& label, const std::string& body, const json& args, Responder done);
  // With --automation: the window as GDK has it (monitor index, frame geometry and inner size in
  // logical pixels, full-screen, maximised, mapped and decorated states), so tests see what a
  // desktop made of a request; nothing when there is no such window.
  std::optional<json> gdk_state(const std::string& label) const;
  // With --automation: a PNG of what the window's web view shows, as base64, taken by WebKit
  // (where the compositor offers no screen grab).
  bool snapshot(const std::string& label, Responder done);
  // With --automation: a key pressed and released in the window's web view, through GTK's own key
  // handling (the road a keyboard takes), for a compositor that takes no synthetic input. The key
  // is named as GDK names it ("Right", "Escape"); false when there is no such window or key.
  bool press_key(const std::string& label, const std::string& key);
  // Raises the close request (handlers may prevent it), like the user closing the window.
  bool close(const std::string& label);
  // Destroys at once, without a close request.
  bool destroy(const std::string& label);
  // Shows or hides the window's content without unmapping it (opacity).
  bool set_content_visible(const std::string& label, bool visible);
  // When on, a close request that the host lets through goes to the page, which closes itself.
  void set_page_intercepts_close(const std::string& label, bool on);

  // Monitors.
  std::vector<MonitorInfo> monitors() const;
  std::optional<MonitorInfo> monitor_of(const std::string& label) const;
  std::optional<int> monitor_index_of(const std::string& label) const;

  // Web views.
  bool set_zoom(const std::string& label, double factor);
  bool set_memory_low(const std::string& label, bool low);
  std::optional<bool> memory_low(const std::string& label) const;
  bool keep_rendering_when_hidden(const std::string& label);
  bool reload(const std::string& label);
  // Called with a text describing each web-process failure of that window's view.
  void watch_renderer_failures(const std::string& label, std::function<void(int kind, const std::string& reason)> cb);

  // Events. emit/emit_to are safe from any thread; host listeners run on the event-loop thread.
  void emit(const std::string& event, const json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const json& payload) override;
  int listen(const std::string& event, HostListener l);
  void unlisten(int id);

  // Runs `fn` on the event-loop thread (now, when already there).
  void post(std::function<void()> fn);
  // Runs `fn` on the event-loop thread after `delay_ms`. Any thread.
  void post_after(unsigned delay_ms, std::function<void()> fn);
  bool on_loop_thread() const;

  // The running program's file as it was started (an update replaces what this names).
  const std::string& executable_path() const;
  // Ends the loop, then starts the program again with the same arguments: the file at
  // executable_path(), which an update may have replaced.
  void restart();

  // The permission gate for everything pages call and the file listener shows.
  policy::Gate& gate();
  // The loopback URL of a local file (media, page images), or empty before start.
  std::string file_url(const std::string& absolute_path) const;

  // The backend's state (src/shell/gtk/impl.h); opaque everywhere else.
  struct Impl;

 private:
  friend struct Impl;
  Shell(AppContext context, RunOptions options);
  Impl& impl() const;
  // The platform-neutral core (src/shell/core.h); its dynamic type is the backend's Impl.
  std::unique_ptr<ShellCore> core_;
};

}  // namespace zlm::shell
