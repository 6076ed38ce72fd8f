#pragma once
// The platform-neutral half of the shell: call routing through the gate, events and listeners,
// the window-label rule, page URLs, the bridge script and the start-up order. A backend derives
// from ShellCore and implements its `*_impl` hooks with its own toolkit (src/shell/gtk/).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/assets.h"
#include "shell/fileserver/file_server.h"
#include "shell/policy/gate.h"
#include "shell/shell.h"

namespace zlm::shell {

// The page origin: one secure custom scheme, and the path the bridge posts its calls to.
inline constexpr char kScheme[] = "zlm";
inline constexpr char kOrigin[] = "zlm://localhost";
// The name of the page channel (a script message handler with reply).
inline constexpr char kMessageChannel[] = "zlm";
inline constexpr char kIpcPath[] = "/__zlm/ipc";

// The platform's per-user base folders (config, data, cache), before the identifier is added.
struct UserDirs {
  std::string config, data, cache;
};
policy::AppFolders resolve_folders(const std::string& identifier, const RunOptions& o, const UserDirs& user);

// Window labels and event names share one alphabet: ASCII letters and digits, '-', '/', ':', '_'.
bool in_name_alphabet(std::string_view name);
// Why a window may not have this label, or nullopt when it may.
std::optional<std::string> label_error(const std::string& label);
// A page address on our origin: "index.html?x" becomes "zlm://localhost/index.html?x"; an
// "about:" address (a blank window) stays as it is.
std::string page_url(const std::string& url);
// What a window does with a main-frame load of `uri`: the console stays on our origin (web
// addresses go to the system browser instead); an output shows only its own preset's output page;
// the worker only our pages; other windows load what they are told.
enum class TopNavigation { Allow, Refuse, OpenOutside };
TopNavigation top_navigation(std::string_view label, std::string_view uri);
// The web origins the console's frames load from: the LAN server's captcha page and the captcha
// provider that page loads (its script and the frames it makes).
std::vector<std::string> console_frame_origins(const ServiceSettings& s);
// The same before a load's request leaves, when it may be any frame's: WebKitGTK does not tell the
// console's captcha frame from its page there. So the console sends a web address only to the
// origins its frames need (`frame_origins`), and the response judges what the main frame got;
// every other web address is refused before anything leaves. The outputs and the worker frame
// nothing and are decided in full.
TopNavigation navigation_request(std::string_view label, std::string_view uri,
                                 std::span<const std::string> frame_origins);
// Windows' focus as it stands once a batch of the display's events is handled. On a display
// without a window manager the keyboard follows the pointer until a window takes the focus
// itself, and GTK reports that taking as a loss and a gain at once: the pages hear only a change
// that stands. `note` says whether the batch's settle is yet to be asked for.
class FocusSettle {
 public:
  struct Change {
    std::string label;
    bool focused;
    std::int64_t at_ms;  // when the window came to this state
  };
  bool note(const std::string& label, bool focused, std::int64_t at_ms);
  // The batch's changes that stand, in the order the windows first changed; the batch ends.
  std::vector<Change> settle();
  void forget(const std::string& label);

 private:
  std::map<std::string, bool> heard_;  // what the pages were last told
  std::vector<Change> batch_;
};

// The page event each window notification goes out as ("zlm://window-resized", ...).
std::string window_event_name(WindowEventKind kind);
// A JSON string literal, safe to splice into a script.
std::string js_string(const std::string& s);

// Whether the bridge may read a request at all. Foreign frames reach a custom scheme without a
// preflight, and some bodies crash the body reader, so this runs before the body is touched.
bool bridge_admits(const char* method, const std::optional<std::string>& marker,
                   const std::optional<std::string>& origin, const std::string& label);
// Whether a message on the page channel may run: it carries this run's secret (which only our
// own top-level page script holds; foreign frames see the channel but not the secret) and the view
// shows a page of our origin. Checked before anything of the message is used.
bool message_admits(std::string_view given_secret, std::string_view secret, std::string_view page_uri,
                    const std::string& label);
// A fresh secret for the page channel (32 hex digits).
std::string new_channel_secret();
// A bridge request as a call: binary calls carry their arguments percent-encoded in a header.
// The error text when the arguments are no JSON.
std::variant<Invocation, std::string> decode_bridge_call(std::string label, std::string command,
                                                         const std::string& content_type,
                                                         const std::string& args_header,
                                                         std::vector<unsigned char> body);

// Where a request of our scheme goes: the bridge, an asset (GET or HEAD), or a refusal.
struct SchemeTarget {
  enum Kind { NotFound, BadPath, Bridge, MethodNotAllowed, Asset } kind = NotFound;
  std::string path;  // percent-decoded, without query or fragment
  bool head = false;
};
SchemeTarget scheme_target(std::string_view uri, const char* method);

// The answer to a GET or HEAD of our origin's path: the asset table's bytes, a byte range of them,
// or a short text. `body` points into the table, which lives for the whole run.
struct AssetAnswer {
  int status = 200;
  std::string type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::span<const unsigned char> body;
  std::string text;  // instead of `body`: the text of a 404
};
AssetAnswer answer_asset(const AssetTable& assets, const std::string& csp, const std::string& path,
                         const std::optional<std::string>& range, bool head);

class ShellCore {
 public:
  ShellCore(Shell& self, AppContext context, RunOptions options, const UserDirs& user);
  virtual ~ShellCore();

  Shell* self;
  AppContext ctx;
  RunOptions opts;
  policy::AppFolders folders;
  ServiceSettings services;
  std::vector<std::unique_ptr<Facility>> facilities;
  std::vector<Shell::WindowEventHandler> window_handlers;
  Shell::SetupHook setup;
  Shell::CommandHandler command_handler;
  Shell::SecondInstanceHandler second_instance;

  std::unique_ptr<policy::Gate> gate;
  std::unique_ptr<fileserver::FileServer> files;
  std::string file_base;                              // set by the file-protocol listener
  std::string csp;                                    // content security policy for our pages (empty: none)
  std::string channel_secret = new_channel_secret();  // the page channel's, for this run
  std::vector<std::string> frame_origins;             // console_frame_origins(services)

  std::thread::id loop_thread;
  bool started = false;  // setup hook has returned: events and commands flow
  bool restart_requested = false;
  std::vector<std::string> argv;
  std::string exe_path;  // resolved at start, before anything can replace the file

  // The start-up order; returns the process exit code.
  int run(int argc, char** argv);
  bool create_window(const WindowOptions& o, std::string* error);
  // Routes a page's call: the gate first, then the facility it names or the host's handler.
  void invoke(Invocation call, Responder respond);
  // The script each page gets at document start: the bridge's globals.
  std::string bootstrap_script(const std::string& label) const;

  // Window notifications from the backend.
  void fire(WindowEvent& e);
  // A close request: true when the window may close now (no handler kept it, the page doesn't decide).
  bool close_requested(const std::string& label, bool page_intercepts_close);
  // After the backend dropped the window's record.
  void window_gone(const std::string& label);

  // On the event-loop thread: host listeners, then the windows (all, or only `target`).
  void dispatch_event(const std::string& event, const json& payload, const std::string* target);
  int listen(const std::string& event, Shell::HostListener l);
  void unlisten(int id);

 protected:
  friend class Shell;
  // Hooks each backend implements, all on the event-loop thread.
  virtual bool init_impl(int& argc, char**& argv) = 0;  // false: no display
  virtual bool single_instance_impl() = 0;              // false: handed over to the first instance
  virtual void set_default_icon_impl() = 0;
  virtual void start_web_impl() = 0;  // the web context, the scheme, automation
  virtual void run_loop_impl() = 0;   // returns when the loop ends (at once without windows)
  virtual void quit_loop_impl() = 0;
  virtual void relaunch_impl() = 0;  // replaces the process with a fresh start of `argv`
  virtual bool has_window_impl(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels_impl() const = 0;
  virtual void create_window_impl(const WindowOptions& o, const std::string& url) = 0;
  virtual void evaluate_script_impl(const std::string& label, const std::string& script) = 0;

 private:
  void deliver(const std::string& label, const std::string& event, const json& payload, const std::string& target);

  std::mutex listeners_mu_;
  std::map<std::string, std::map<int, Shell::HostListener>> listeners_;
  int next_listener_ = 1;
};

// The backend's factory (one per platform).
std::unique_ptr<ShellCore> make_backend(Shell& self, AppContext context, RunOptions options);

}  // namespace zlm::shell
