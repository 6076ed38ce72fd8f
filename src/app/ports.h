#pragma once
// What the command bodies need of the window shell. The shell implements these interfaces; the
// commands never see GTK. Every method here is called on the event-loop thread unless it says
// otherwise, and none of them may throw except where stated.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/events.h"

namespace zlm::app {

// Windows and their web views, by label ("main", "output-<presetId>", "pptx-worker").
// Operations on a label that names no window do nothing; failures are swallowed.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual bool exists(const std::string& label) = 0;
  // Labels of all windows that exist now, in any order.
  virtual std::vector<std::string> labels() = 0;
  // Destroys at once, without raising a close request.
  virtual void destroy(const std::string& label) = 0;
  // Makes the window's content visible or invisible without unmapping it (for example opacity 1/0);
  // the console hides output windows around full-screen changes with it.
  virtual void set_visible(const std::string& label, bool visible) = 0;
  // False when the query fails.
  virtual bool is_minimised(const std::string& label) = 0;
  // The web view's memory target: low (true) or normal (false). Best effort; may be queued.
  virtual void set_memory_target_low(const std::string& label, bool low) = 0;
  // Keeps the page's timers at full rate while the window is hidden (turns off hidden-page timer
  // throttling for that web view).
  virtual void keep_rendering_when_hidden(const std::string& label) = 0;
};

// The LAN-remote commands; bound by the host to the real remote state.
class RemotePort {
 public:
  virtual ~RemotePort() = default;
  virtual std::string current_pin() = 0;
  virtual void open_lan() = 0;
  virtual std::string regenerate_pin() = 0;
  // The phones connected, for the console's word that its library changed; nothing for a state.
  virtual std::optional<std::size_t> push_state(const std::string& payload) = 0;
  // The phones connected now: a console page opened again starts without the count's events.
  virtual std::size_t connected_count() = 0;
  // The one-time state of a sign-in the console has started: its delivery passes the route's budget.
  virtual void expect_sign_in(const std::string& state) = 0;
};

// The rest of the shell: folders, threads and the renderer-crash slot.
class HostPort {
 public:
  virtual ~HostPort() = default;
  // Roaming application data + identifier ("…/com.zelmora.app"). Throws std::runtime_error whose
  // what() is the shell's text when the folder cannot be determined. Any thread.
  virtual std::filesystem::path data_dir() = 0;
  // Local application data + identifier (conversion caches). Same contract as data_dir().
  virtual std::filesystem::path local_data_dir() = 0;
  // Runs `job` on the blocking pool. Any thread.
  virtual void run_blocking(std::function<void()> job) = 0;
  // Runs `job` on the event-loop thread after `delay` (0 = as soon as possible). Any thread.
  virtual void run_on_loop_after(std::chrono::milliseconds delay, std::function<void()> job) = 0;
  // The process-wide renderer-crash slot: its text once, then nullopt.
  virtual std::optional<std::string> take_renderer_crash() = 0;
};

// Everything the dispatcher and the bodies use. `remote` is null until the remote state is
// registered; its commands then answer the shell's "state not managed" error.
struct Ports {
  WindowPort& windows;
  zlm::EventSink& events;
  HostPort& host;
  RemotePort* remote = nullptr;
};

}  // namespace zlm::app
