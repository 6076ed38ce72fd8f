#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "remote/command_gate.h"
#include "remote/remote_command.h"

using namespace zlm::remote;

namespace {

// The samples the console's bridge test reads too: what a phone sends, and the command the
// pages get for it.
nlohmann::json samples() {
  std::ifstream f(ZLM_FIXTURES_DIR "/remoteCommands.json");
  return nlohmann::json::parse(f);
}

TEST(RemoteCommand, ConversionTable) {
  const auto table = samples();
  ASSERT_GT(table["samples"].size(), 0u);
  std::set<std::string> named;
  for (const auto& row : table["samples"]) {
    const std::string in = row["sent"];
    auto got = remote_command_from_text(in);
    ASSERT_TRUE(got.has_value()) << in;
    EXPECT_EQ(*got, row["command"]) << in;
    EXPECT_EQ(got->dump(), row["command"].dump()) << in;  // keys sorted, numbers as integers
    named.insert(row["command"]["cmd"].get<std::string>());
  }
  // Every command the host knows has its samples, and the pages know no other.
  EXPECT_EQ(named, std::set<std::string>(kRemoteCommandNames.begin(), kRemoteCommandNames.end()));
  EXPECT_EQ(table["maxMessageBytes"], kMaxPhoneMessage);
}

// The console's bridge test holds its full state to the same prefix.
TEST(RemoteCommand, FullStatePrefixShared) {
  const std::string prefix = samples()["fullStatePrefix"];
  EXPECT_EQ(prefix, kFullStatePrefix);
  EXPECT_TRUE(is_full_state(prefix + R"(,"songs":[]})"));
}

// And the word that the console's library changed, which the host reads and passes to no phone.
TEST(RemoteCommand, LibraryChangedShared) {
  EXPECT_EQ(samples()["libraryChanged"].get<std::string>(), kLibraryChanged);
}

TEST(RemoteCommand, IgnoredInput) {
  const char* rows[] = {
      "",
      "hello",
      "[1,2]",
      "\"go-live\"",
      "42",
      R"({"cmd":"Go-Live"})",
      R"({"command":"go-live"})",
      R"({"cmd":7})",
      R"({"cmd":"reboot"})",
      R"({"cmd":"go-live")",
  };
  for (auto* r : rows) EXPECT_FALSE(remote_command_from_text(r).has_value()) << r;
}

}  // namespace
