/*
 * Checks how the program decides between painting with GL and painting in software. One part
 * judges a renderer's name; another lists the GPU devices and settles the matter without a GL
 * context when there are none; the last keeps a renderer's name together with the device list it
 * belongs to, so that it can be used again. The device tests work on a made-up /dev and
 * /sys/class/drm in a temporary folder, so the machine's own hardware has no say in them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/painting.h"

using namespace zlm;

// Matching ignores case, as LLVMPIPE shows. No renderer and an empty name both mean software.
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
    // Finding an empty string succeeds in any text, so the check on the reason is made only where
    // there is a name to look for.
    if (c.renderer && !c.renderer->empty()) {
      EXPECT_NE(got.reason.find(std::string(*c.renderer)), std::string::npos) << got.reason;
    }
  }
}

namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders too, and empties a file that exists already before writing the
// text.
void touch(const fs::path& file, const std::string& text = "") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A /dev and a /sys/class/drm of their own, gone after the test.
struct FakeMachine {
  // The process id and the test's name keep test processes running side by side apart. Two
  // machines alive at once in the same test would share one folder, and the first to go would
  // delete it for both.
  fs::path root = fs::temp_directory_path() / ("zlm-painting-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Only dev is made here; drm appears with the first render_node, so a machine without one also
  // covers a missing drm folder.
  FakeMachine() { fs::create_directories(root / "dev"); }
  ~FakeMachine() { fs::remove_all(root); }
  fs::path dev() const { return root / "dev"; }
  fs::path drm() const { return root / "drm"; }
  // Lays out what the device list is read from: the node under dev/dri, and under drm the vendor
  // and device ids, each ending in a newline as sysfs writes them. The expected lists hold no
  // newline, so the reader has to strip it.
  void render_node(const std::string& name, const std::string& driver, const std::string& vendor,
                   const std::string& device) const {
    touch(dev() / "dri" / name);
    const auto dir = drm() / name / "device";
    touch(dir / "vendor", vendor + "\n");
    touch(dir / "device", device + "\n");
    fs::create_directories(root / "drivers" / driver);
    // As in sysfs, the driver is known by the name of the folder this link leads to, for example
    // drivers/i915.
    fs::create_directory_symlink(root / "drivers" / driver, dir / "driver");
  }
};

}  // namespace

TEST(Painting, WithoutAGpuDeviceTheRuleDecidesWithoutAContext) {
  struct Case {
    const char* what;
    std::function<void(const FakeMachine&)> make;
    // True where without_probe must return nothing and leave the decision to a real context.
    bool probe;  // a GL context is worth making
  };
  const Case cases[] = {
      {"no /dev/dri at all", [](const FakeMachine&) {}, false},
      {"an empty /dev/dri", [](const FakeMachine& m) { fs::create_directories(m.dev() / "dri"); }, false},
      {"a display node without a render node", [](const FakeMachine& m) { touch(m.dev() / "dri" / "card0"); }, false},
      {"a render node", [](const FakeMachine& m) { m.render_node("renderD128", "i915", "0x8086", "0x5917"); }, true},
      {"NVIDIA's own node only", [](const FakeMachine& m) { touch(m.dev() / "nvidia0"); }, true},
      {"NVIDIA's control node only", [](const FakeMachine& m) { touch(m.dev() / "nvidiactl"); }, false},
  };
  for (const auto& c : cases) {
    // Made afresh in the loop, so its folder is gone before the next case builds its own at the
    // same path.
    FakeMachine m;
    c.make(m);
    const auto devices = painting::gpu_devices(m.dev(), m.drm());
    const auto decided = painting::without_probe(devices);
    EXPECT_EQ(!decided, c.probe) << c.what << ": " << devices;
    if (decided) {
      EXPECT_FALSE(decided->gl) << c.what;
      EXPECT_FALSE(decided->reason.empty());
    }
  }
}

TEST(Painting, DevicesNameEachRenderNodeWithItsDriverInOneOrder) {
  FakeMachine m;
  // The higher number is made first, so the expected list shows an order by name and not by
  // creation. The card0 node below adds nothing to it.
  m.render_node("renderD129", "amdgpu", "0x1002", "0x67df");
  m.render_node("renderD128", "i915", "0x8086", "0x5917");
  touch(m.dev() / "dri" / "card0");
  EXPECT_EQ(painting::gpu_devices(m.dev(), m.drm()), "renderD128 i915 0x8086:0x5917; renderD129 amdgpu 0x1002:0x67df");
}

// The device list has to match as a whole: one more card beside the old one is enough to drop the
// renderer.
TEST(Painting, ARendererIsRecalledOnlyForTheDevicesItWasFoundOn) {
  const std::string intel = "renderD128 i915 0x8086:0x5917";
  const std::string kept = painting::remembered(intel, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  struct Case {
    std::string text, devices;
    // An empty string and nullopt differ: the first recalls that there was no context to be had,
    // the second recalls nothing, so the question is open again.
    std::optional<std::string> renderer;
  };
  const Case cases[] = {
      {kept, intel, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
      {painting::remembered(intel, ""), intel, ""},             // the display gave no context then
      {kept, "renderD128 amdgpu 0x1002:0x67df", std::nullopt},  // another card
      {kept, intel + "; renderD129 amdgpu 0x1002:0x67df", std::nullopt},
      {kept, "", std::nullopt},
      {"", intel, std::nullopt},
      {intel, intel, std::nullopt},  // cut short before the renderer
  };
  for (const auto& c : cases) EXPECT_EQ(painting::recalled(c.text, c.devices), c.renderer) << c.devices;
  // What is recalled decides as the probe would have.
  EXPECT_TRUE(painting::choose(*painting::recalled(kept, intel)).gl);
}
