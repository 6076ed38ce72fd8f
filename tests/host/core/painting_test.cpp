#include <gtest/gtest.h>

#include "core/painting.h"

using namespace zlm;

TEST(Painting, HardwareRenderersCompositeAndSoftwareOnesPaint) {
  struct Case {
    std::optional<std::string_view> renderer;
    bool gl;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {"softpipe", false},
      {"Mesa X11 swrast", false},
      {"Software Rasterizer", false},
      {"Microsoft Basic Render Driver (software)", false},
      {"LLVMPIPE", false},
      {"Gallium 0.4 on llvm", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
      // AMD names the LLVM that compiles its shaders: hardware all the same
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", true},
      {"NVIDIA GeForce GTX 1050/PCIe/SSE2", true},
      {"Mesa DRI Intel(R) HD Graphics 4000 (IVB GT2)", true},
      {"virgl", true},
  };
  for (const auto& c : cases) {
    const auto got = painting::choose(c.renderer);
    EXPECT_EQ(got.gl, c.gl) << (c.renderer ? std::string(*c.renderer) : "(no GL)");
    EXPECT_FALSE(got.reason.empty());
    if (c.renderer && !c.renderer->empty()) {
      EXPECT_NE(got.reason.find(std::string(*c.renderer)), std::string::npos) << got.reason;
    }
  }
}
