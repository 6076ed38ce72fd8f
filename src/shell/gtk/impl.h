#pragma once
// Private state of the GTK/WebKitGTK backend: only GTK and WebKit calls live behind it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/painting.h"
#include "core/placement.h"
#include "core/watchdog.h"
#include "shell/core.h"
#include "shell/gtk/x_errors.h"
#include "shell/shell.h"

namespace zlm::shell {

struct WindowRec {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* ucm = nullptr;
  bool offscreen = false;
  bool memory_low = false;
  bool keep_rendering = false;
  bool page_intercepts_close = false;
  bool closing = false;     // a close was allowed; destroy follows
  placement::State placed;  // normal, maximised or full screen, asked or laid by hand
  // Where a mode laid by hand puts the window back: before full screen, before the maximise.
  GdkRectangle before_fullscreen{}, before_maximized{};
  bool resizable = true;  // as the page asked; a full-screen window is resizable meanwhile
  double zoom = 1.0;
  std::uint64_t draws = 0;  // with --automation: the view's draws and the pixels they covered
  std::uint64_t painted_area = 0;
  std::uint64_t painted_region = 0;
  std::vector<std::function<void(int, const std::string&)>> crash_watchers;
  // The watchdog's count for the console and the outputs: its question to the page, open or not.
  std::optional<watchdog::Stall> stall;
  bool ping_open = false;
  watchdog::Ms ping_sent_ms = 0;
  std::uint64_t ping_process = 0;   // which of the view's processes the question went to
  std::optional<unsigned> web_pid;  // the process serving the view, as its page said
  // The console's and an output's page: when it loaded and how, and what follows a lost process.
  std::optional<watchdog::Losses> losses;
  bool ended_asleep = false;  // the watchdog ended its process for a main thread asleep
};

// The GTK backend: the core's hooks, plus the windows and views it keeps by label.
struct Shell::Impl : ShellCore {
  Impl(Shell& s, AppContext context, RunOptions options, const UserDirs& user)
      : ShellCore(s, std::move(context), std::move(options), user) {}
  static Impl& of(Shell& s) { return static_cast<Impl&>(*s.core_); }

  WebKitWebContext* web_ctx = nullptr;
  bool painting_gl = false;  // the views composite with GL (a hardware renderer)
  WebKitWebView* automation_main_handed = nullptr;
  std::map<std::string, std::unique_ptr<WindowRec>> windows;
  std::map<WebKitWebView*, WindowRec*> by_view;
  GMainLoop* loop = nullptr;
  int automation_count = 0;
  FocusSettle focus_settle;
  guint focus_idle = 0;  // the pending settle of focus changes
  watchdog::Rule watchdog_rule;
  guint watchdog_timer = 0;
  ~Impl() override {
    if (focus_idle) g_source_remove(focus_idle);
    if (watchdog_timer) g_source_remove(watchdog_timer);
  }

  WindowRec* find(const std::string& label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  WindowRec* find(WebKitWebView* v) const {
    auto it = by_view.find(v);
    return it == by_view.end() ? nullptr : it->second;
  }

  WebKitWebView* new_view(WindowRec& rec, bool throttle);
  void drop_window(WindowRec* w);
  void handle_ipc(WebKitURISchemeRequest* req, const std::string& label);
  void serve_asset(WebKitURISchemeRequest* req, const std::string& path, bool head);
  void connect_window_signals(WindowRec& rec);
  // The page channel of one view's pages (gtk/web.cpp).
  void open_channel(WindowRec& rec);
  // The watchdog (gtk/web.cpp): once a second each watched page is asked, and a process whose
  // question has stayed open while its main thread slept (or past the busy ceiling) is ended,
  // which runs the recovery after a lost process.
  void watch_process(WindowRec& rec);
  void watchdog_tick();
  // A view's process was lost (`why`: WebKit's reason): an output's page is opened again in a new
  // process in the same window, its last try without its template's pictures and videos, unless
  // it failed too often; the console found asleep is reloaded as itself, and one lost soon after
  // its load comes back without its scene's pictures and videos, or says it cannot be shown
  // (true). Otherwise the window's watchers are told (the console's crash screen).
  bool reopen_after_loss(WindowRec& rec, WebKitWebProcessTerminationReason why);
  // Once the loss's signal has returned: the page again, or `uri` when given.
  void reload_after_signal(const std::string& label, std::string uri = {});

 protected:
  bool init_impl(int& argc, char**& argv) override;
  bool single_instance_impl() override;  // gtk/single_instance.cpp
  void set_default_icon_impl() override;
  void start_web_impl() override;  // gtk/web.cpp
  void run_loop_impl() override;
  void quit_loop_impl() override;
  void relaunch_impl() override;
  bool has_window_impl(const std::string& label) const override;
  std::vector<std::string> window_labels_impl() const override;
  void create_window_impl(const WindowOptions& o, const std::string& url) override;
  void evaluate_script_impl(const std::string& label, const std::string& script) override;
};

// GL_RENDERER of a context the display gives, or nothing (gtk/shell_gtk.cpp).
std::optional<std::string> gl_renderer();
// The painting rule's answer: without a GPU device at once; with one, the hardware renderer an
// earlier start found for the same devices (kept in `cache`), or else a probe's.
painting::Choice painting_choice(const std::filesystem::path& cache);

// Benchmarks (with --automation and ZLM_EVENT_TRACE set): page events as they pass the host, on
// standard error, stamped in ms since the epoch as the pages stamp theirs.
inline bool event_trace_on(bool automation) {
  static const bool wanted = g_getenv("ZLM_EVENT_TRACE") != nullptr;
  return automation && wanted;
}
// Under --automation, ZLM_BENCH_OUTPUT_GL=1 gives the output views WebKit's GL compositing (Mesa's
// software GL here) instead of software painting, so benchmarks can compare the two.
inline bool output_gl_on(bool automation) {
  static const bool wanted = g_getenv("ZLM_BENCH_OUTPUT_GL") != nullptr;
  return automation && wanted;
}
// Under --automation, ZLM_BENCH_SHARED_OUTPUTS=1 puts the output views in one shared web process,
// so the benchmark of a frozen output can measure both.
inline bool shared_outputs_on(bool automation) {
  static const bool wanted = g_getenv("ZLM_BENCH_SHARED_OUTPUTS") != nullptr;
  return automation && wanted;
}
inline void trace_event(const char* what, const std::string& label, const std::string& event) {
  std::fprintf(stderr, "zlm-trace %s %.3f %s %s\n", what, static_cast<double>(g_get_real_time()) / 1000.0,
               label.c_str(), event.c_str());
}

// Function forms of G_CALLBACK and g_signal_connect: lambdas with commas break the macros.
template <class F>
GCallback zlm_cb(F f) {
  return reinterpret_cast<GCallback>(f);
}
inline gulong zlm_connect(gpointer instance, const char* signal, GCallback cb, gpointer data) {
  return g_signal_connect_data(instance, signal, cb, data, nullptr, static_cast<GConnectFlags>(0));
}

}  // namespace zlm::shell
