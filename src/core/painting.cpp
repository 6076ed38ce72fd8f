#include "core/painting.h"

#include <algorithm>
#include <array>
#include <cctype>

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
    const bool version =
        next + 1 < lower.size() && lower[next] == ' ' && std::isdigit(static_cast<unsigned char>(lower[next + 1]));
    software = !version;
  }
  if (software) return {false, "GL renderer \"" + std::string(*renderer) + "\" is software: software painting"};
  return {true, "GL renderer \"" + std::string(*renderer) + "\" is hardware: GL compositing"};
}

}  // namespace zlm::painting
