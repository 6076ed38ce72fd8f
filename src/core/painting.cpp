/*
 * Decides between GL compositing and software painting, and keeps the renderer name in a text that
 * a later start can reuse. gpu_devices describes the hardware in one line; without_probe settles
 * the choice when that line is empty. Otherwise the line is the key under which remembered stores
 * a renderer and recalled finds it again, and choose judges the renderer's name.
 */
#include "core/painting.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

namespace zlm::painting {

Choice choose(std::optional<std::string_view> renderer) {
  if (!renderer || renderer->empty()) return {false, "no GL context: software painting"};
  std::string lower(*renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's llvmpipe, softpipe and swrast, and any renderer that calls itself software.
  static constexpr std::array<std::string_view, 4> kSoftware{"llvmpipe", "softpipe", "swrast", "software"};
  bool software = std::any_of(kSoftware.begin(), kSoftware.end(),
                              [&](std::string_view word) { return lower.find(word) != std::string::npos; });
  // "llvm" names a software renderer, but AMD's hardware drivers name the LLVM they compile
  // shaders with ("LLVM 15.0.6"): a version after it is that compiler.
  for (auto at = lower.find("llvm"); !software && at != std::string::npos; at = lower.find("llvm", at + 4)) {
    const auto next = at + 4;
    // A space and a digit must follow: "(LLVM 15.0.6)" passes as a compiler version, while "llvm"
    // at the end of the name or before other text marks software.
    const bool version =
        next + 1 < lower.size() && lower[next] == ' ' && std::isdigit(static_cast<unsigned char>(lower[next + 1]));
    software = !version;
  }
  if (software) return {false, "GL renderer \"" + std::string(*renderer) + "\" is software: software painting"};
  return {true, "GL renderer \"" + std::string(*renderer) + "\" is hardware: GL compositing"};
}

namespace {

// A file that cannot be read gives an empty string, so a missing id leaves a gap in the line
// rather than an error.
std::string first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string gpu_devices(const std::filesystem::path& dev, const std::filesystem::path& sys_drm) {
  namespace fs = std::filesystem;
  std::set<std::string> found;  // sorted, so the same machine gives the same line
  std::error_code ec;
  // With the error_code forms a missing folder ends the loop instead of throwing.
  for (fs::directory_iterator it(dev / "dri", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("renderD", 0) != 0) continue;
    const fs::path device = sys_drm / name / "device";
    std::error_code link_ec;
    // The link's target ends in the driver's name; an unreadable link gives an empty name, shown
    // as "?".
    const std::string driver = fs::read_symlink(device / "driver", link_ec).filename().string();
    found.insert(name + " " + (driver.empty() ? "?" : driver) + " " + first_line(device / "vendor") + ":" +
                 first_line(device / "device"));
  }
  // Constructing this iterator sets ec anew, so a failed scan of "dri" does not stop this one.
  for (fs::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Digits must follow the prefix: "nvidia0" counts, "nvidiactl" and "nvidia-uvm" do not.
    if (name.size() > 6 && name.rfind("nvidia", 0) == 0 &&
        std::all_of(name.begin() + 6, name.end(), [](unsigned char c) { return std::isdigit(c); }))
      found.insert(name + " " + first_line("/proc/driver/nvidia/version"));
  }
  std::string out;
  for (const auto& d : found) out += (out.empty() ? "" : "; ") + d;
  return out;
}

// Nullopt means that there are devices, so the renderer's name still has to be found.
std::optional<Choice> without_probe(std::string_view devices) {
  if (!devices.empty()) return std::nullopt;
  return Choice{false, "no GPU device (no render node): software painting"};
}

std::optional<std::string> recalled(std::string_view text, std::string_view devices) {
  const auto nl = text.find('\n');
  // The first line must equal `devices` exactly, and an empty `devices` never matches, even if the
  // text begins with a newline.
  if (devices.empty() || nl == std::string_view::npos || text.substr(0, nl) != devices) return std::nullopt;
  auto renderer = text.substr(nl + 1);
  if (const auto end = renderer.find('\n'); end != std::string_view::npos) renderer = renderer.substr(0, end);
  return std::string(renderer);
}

// Two lines, devices then renderer. An empty renderer survives the round trip: recalled returns an
// empty string, which choose treats as no GL context.
std::string remembered(std::string_view devices, std::string_view renderer) {
  std::string out(devices);
  out += '\n';
  out += renderer;
  out += '\n';
  return out;
}

}  // namespace zlm::painting
