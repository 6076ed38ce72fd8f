#pragma once
// What host code needs to reach the pages: emit to all windows or one label, from any thread; and
// the window notifications it hears back.
#include <functional>
#include <string>
#include <nlohmann/json.hpp>

namespace zlm {

// Window notifications: the shell fires them, the host's window-event handler and the pages hear them.
enum class WindowEventKind { Resized, Moved, ScaleChanged, Focus, CloseRequested, Created, Destroyed };

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Safe from any thread: delivery is marshalled to the event loop.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace zlm
