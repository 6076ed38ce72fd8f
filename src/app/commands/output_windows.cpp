/*
 * Decides what happens to output windows when they or the console close, and carries out window
 * requests by label. While the console exists, a close request for an output is passed to it and
 * nothing is destroyed here. Without a console, an output is told to tear down and is destroyed
 * after a delay. Requests for a window that no longer exists do nothing.
 */
#include "app/commands/output_windows.h"

#include <nlohmann/json.hpp>

#include "core/window_labels.h"

namespace zlm::app {

namespace {

// "output-teardown" now, destroy a little later: the page gets time to stop its media and blank.
void tear_down_orphan(Ports& ports, const std::string& label) {
  ports.events.emit_to(label, "output-teardown", nullptr);
  // The delayed call captures this pointer and a copy of the label, not the ports reference, so
  // the window port must outlive the delay.
  WindowPort* windows = &ports.windows;
  ports.host.run_on_loop_after(kOrphanDestroyDelay, [windows, label] {
    // The window may have gone during the delay, so it is looked up again.
    if (windows->exists(label)) windows->destroy(label);
  });
}

}  // namespace

bool closable_label(const std::string& label) { return labels::is_output(label) || label == labels::kPptxWorker; }

// Answers true just for a close request on an output window, whichever way it is handled.
bool on_window_event(Ports& ports, const std::string& label, WindowEventKind kind) {
  switch (kind) {
    case WindowEventKind::Resized:
      // A minimised console gets the low memory target; the next resize that finds it restored
      // lifts it.
      if (label == labels::kConsole && ports.windows.exists(labels::kConsole))
        ports.windows.set_memory_target_low(labels::kConsole, ports.windows.is_minimised(labels::kConsole));
      return false;

    case WindowEventKind::CloseRequested:
      if (!labels::is_output(label)) return false;
      if (ports.windows.exists(labels::kConsole)) {
        ports.events.emit_to(labels::kConsole, "output-close-requested", label);
      } else if (ports.windows.exists(label)) {
        tear_down_orphan(ports, label);
      }
      return true;

    // Once the console is gone, outputs get the delayed teardown, while the worker is destroyed at
    // once.
    case WindowEventKind::Destroyed:
      if (label != labels::kConsole) return false;
      for (const auto& other : ports.windows.labels()) {
        if (labels::is_output(other))
          tear_down_orphan(ports, other);
        else if (other == labels::kPptxWorker)
          ports.windows.destroy(other);
      }
      return false;

    default:
      return false;
  }
  return false;
}

void close_output_window(Ports& ports, const std::string& label) {
  if (closable_label(label) && ports.windows.exists(label)) ports.windows.destroy(label);
}

void set_output_window_visible(Ports& ports, const std::string& label, bool visible) {
  if (labels::is_output(label) && ports.windows.exists(label)) ports.windows.set_visible(label, visible);
}

void keep_rendering_when_hidden(Ports& ports, const std::string& caller_label) {
  if (ports.windows.exists(caller_label)) ports.windows.keep_rendering_when_hidden(caller_label);
}

void set_webview_memory_low(Ports& ports, const std::string& label, bool low) {
  if (ports.windows.exists(label)) ports.windows.set_memory_target_low(label, low);
}

}  // namespace zlm::app
