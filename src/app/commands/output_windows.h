#pragma once
// Output windows in the host: their close requests, the console's memory target while minimised,
// the teardown of windows left behind by the console, and the output-window commands.
#include <chrono>
#include <string>

#include "app/ports.h"
#include "core/events.h"

namespace zlm::app {

inline constexpr std::chrono::milliseconds kOrphanDestroyDelay{250};

// Labels close_output_window may destroy: output windows (labels::is_output) and the PPTX worker.
bool closable_label(const std::string& label);

// The window-event handler, on the event-loop thread. Returns true when a close request must be
// prevented (Resized covers state changes too, minimise and restore included). Closing the console tears down every
// output and worker window, so that no hidden window keeps the process alive.
bool on_window_event(Ports& ports, const std::string& label, WindowEventKind kind);

void close_output_window(Ports& ports, const std::string& label);
void set_output_window_visible(Ports& ports, const std::string& label, bool visible);
void keep_rendering_when_hidden(Ports& ports, const std::string& caller_label);
void set_webview_memory_low(Ports& ports, const std::string& label, bool low);

}  // namespace zlm::app
