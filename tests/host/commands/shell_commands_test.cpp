/*
 * Checks the small helpers behind the shell commands: which paths are files, which interface
 * carries the default route, and the texts for the platform and for I/O errors. The path test
 * works on real files and links in a temporary folder. The route test hands in the table as text,
 * so its result does not depend on the machine's network.
 */
#include "app/commands/shell_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/commands/errors.h"
#include "fakes.h"

namespace zlm::test {
namespace {

namespace fs = std::filesystem;

// Answers come one per path and in the same order, which the row with mixed results checks. A
// dangling link or a path below a regular file gives false and does not throw.
TEST(PathsExist, RegularFilesOnlyWithLinksFollowed) {
  TempDir tmp;
  fs::path file = tmp.path / "song.mp4";
  std::ofstream(file) << "x";
  fs::create_directory(tmp.path / "folder");
  fs::create_symlink(file, tmp.path / "link-to-file");
  fs::create_symlink(tmp.path / "folder", tmp.path / "link-to-folder");
  fs::create_symlink(tmp.path / "nowhere", tmp.path / "dangling");

  struct Row {
    std::vector<std::string> paths;
    std::vector<bool> expected;
  };
  const std::vector<Row> rows = {
      {{}, {}},
      {{(tmp.path / "folder").string()}, {false}},
      {{(tmp.path / "missing.mp4").string()}, {false}},
      {{file.string()}, {true}},
      {{(tmp.path / "link-to-file").string()}, {true}},
      {{(tmp.path / "link-to-folder").string(), (tmp.path / "dangling").string(), file.string(), ""},
       {false, false, true, false}},
      {{(file / "below-a-file").string()}, {false}},
  };
  for (const auto& row : rows) EXPECT_EQ(app::paths_exist(row.paths), row.expected);
}

TEST(LocalIp, DefaultRouteInterfaceFromTheRouteTable) {
  const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Row {
    std::string table;
    std::string expected;
  };
  // A default route has destination and mask zero, and the lowest bit of the flags says that it is
  // up. In the second table eth9 has metric 1 but flags 0002, so it drops out, and eth1 with 100
  // beats wlan0 with 600. A table with only a subnet route yields no name.
  const std::vector<Row> rows = {
      {header + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
       "eth0"},
      // The lower metric wins; a route that is down does not count.
      {header + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                "eth1\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                "eth9\t00000000\t0103A8C0\t0002\t0\t0\t1\t00000000\t0\t0\t0\n",
       "eth1"},
      {header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n", ""},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(app::default_route_interface(row.table), row.expected);
}

TEST(ShellCommands, PlatformAndIoErrorTexts) {
  // The expected text ties this test to a 64-bit x86 Linux build.
  EXPECT_EQ(app::platform_info(), "linux x86_64");
  // The text is the system's message followed by the error number, here ENOENT, which is 2 on
  // Linux.
  EXPECT_EQ(app::io_error_to_string({ENOENT, std::system_category()}), "No such file or directory (os error 2)");
  EXPECT_EQ(app::io_error_to_string({EACCES, std::system_category()}), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace zlm::test
