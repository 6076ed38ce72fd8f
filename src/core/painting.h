#pragma once
// How the web views paint, from the GL renderer the machine offers.
#include <optional>
#include <string>
#include <string_view>

namespace zlm::painting {

struct Choice {
  bool gl = false;     // WebKit's GL compositing; otherwise software painting
  std::string reason;  // for the start-up log line
};

// `renderer` is GL_RENDERER of a context the display gave, or nothing when it gave none. A
// software renderer paints on the CPU either way, and there compositing costs memory and a core
// for no gain.
Choice choose(std::optional<std::string_view> renderer);

}  // namespace zlm::painting
