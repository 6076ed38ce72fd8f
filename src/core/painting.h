#pragma once
// How the web views paint, from the GL renderer the machine offers.
#include <filesystem>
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

// The GPU devices the kernel offers, as one line naming each with its driver and PCI ids (DRM
// render nodes under `dev`/dri, read in `sys_drm`; NVIDIA's own nodes, which its older drivers
// give without a render node). Empty when there is none: then any GL context would be Mesa's
// software renderer, and making one only to learn that costs the start half a second.
std::string gpu_devices(const std::filesystem::path& dev = "/dev",
                        const std::filesystem::path& sys_drm = "/sys/class/drm");

// The choice without a GL context, where `devices` (from gpu_devices) shows there is no GPU.
std::optional<Choice> without_probe(std::string_view devices);

// The renderer found for these devices on an earlier start, from the text `remembered` wrote;
// nothing when it was found for other devices (a new card or driver) or the text is not one.
std::optional<std::string> recalled(std::string_view text, std::string_view devices);
std::string remembered(std::string_view devices, std::string_view renderer);

}  // namespace zlm::painting
