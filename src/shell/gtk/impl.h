#pragma once
// Private state of the GTK/WebKitGTK backend.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/fileserver/file_server.h"
#include "shell/policy/csp.h"
#include "shell/policy/gate.h"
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
  bool closing = false;  // a close was allowed; destroy follows
  bool emulated_fullscreen = false;  // no window manager: we placed it over the monitor ourselves
  GdkRectangle before_fullscreen{};
  double zoom = 1.0;
  std::vector<std::function<void(int, const std::string&)>> crash_watchers;
};

struct Shell::Impl {
  Shell* self = nullptr;
  AppContext ctx;
  RunOptions opts;
  AppFolders folders;
  std::vector<std::unique_ptr<Facility>> facilities;
  std::vector<WindowEventHandler> window_handlers;
  SetupHook setup;
  CommandHandler command_handler;
  SecondInstanceHandler second_instance;

  WebKitWebContext* web_ctx = nullptr;
  WebKitWebView* automation_main_handed = nullptr;
  std::map<std::string, std::unique_ptr<WindowRec>> windows;
  std::map<WebKitWebView*, WindowRec*> by_view;

  std::mutex listeners_mu;
  std::map<std::string, std::map<int, HostListener>> listeners;
  int next_listener = 1;

  std::thread::id loop_thread;
  GMainLoop* loop = nullptr;
  bool restart_requested = false;
  bool started = false;   // setup hook has returned: events and commands flow
  std::vector<std::string> argv;
  int automation_count = 0;

  // Page bridge: the script each page gets at document start.
  std::string bootstrap_script(const WindowRec& w) const;
  std::unique_ptr<policy::Gate> gate;
  std::unique_ptr<fileserver::FileServer> files;
  std::string file_base;   // set by the file-protocol listener
  std::string csp;         // content security policy for our pages (empty: none)

  WindowRec* find(const std::string& label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  WindowRec* find(WebKitWebView* v) const {
    auto it = by_view.find(v);
    return it == by_view.end() ? nullptr : it->second;
  }

  WebKitWebView* new_view(WindowRec& rec, bool throttle);
  void fire(WindowEvent& e);
  void deliver(WindowRec& w, const std::string& event, const json& payload, const std::string& target);
  void dispatch_event(const std::string& event, const json& payload, const std::string* target);
  void window_gone(WindowRec* w);
  void handle_ipc(WebKitURISchemeRequest* req, const std::string& label);
  void serve_asset(WebKitURISchemeRequest* req, const std::string& path, bool head);
  void invoke(Invocation call, Responder respond);
};

void init_web_context(Shell::Impl& impl);
void connect_window_signals(Shell::Impl& impl, WindowRec& rec);

// Single-instance guard: true when this process is the first instance; otherwise the command line
// has been handed over and the caller exits.
bool single_instance_acquire(Shell::Impl& impl);

std::string js_string(const std::string& s);

// Function forms of G_CALLBACK and g_signal_connect: lambdas with commas break the macros.
template <class F>
GCallback zlm_cb(F f) {
  return reinterpret_cast<GCallback>(f);
}
inline gulong zlm_connect(gpointer instance, const char* signal, GCallback cb, gpointer data) {
  return g_signal_connect_data(instance, signal, cb, data, nullptr, static_cast<GConnectFlags>(0));
}

}  // namespace zlm::shell
