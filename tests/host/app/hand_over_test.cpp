// The second launch's hand-over: what it writes and what the running program reads back, bytes
// that are not UTF-8 included.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utf8.h"
#include "shell/hand_over.h"

namespace {

using zlm::shell::hand_over_message;
using zlm::shell::HandOver;
using zlm::shell::read_hand_over;

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(HandOver, ArgumentsThatAreNotUtf8AreReplacedNeverThrown) {
  struct Row {
    const char* what;
    HandOver sent;
    HandOver read;
  } rows[] = {
      {"a sign-in link",
       {{"/usr/bin/zelmora", "zelmora://auth/callback?state=s1#access_token=t"}, "/home/u"},
       {{"/usr/bin/zelmora", "zelmora://auth/callback?state=s1#access_token=t"}, "/home/u"}},
      {"a raw byte in the link",
       {{"/usr/bin/zelmora", "zelmora://auth/callback?state=s\xFF"}, "/home/u"},
       {{"/usr/bin/zelmora", "zelmora://auth/callback?state=s" + R}, "/home/u"}},
      {"a Latin-1 working folder", {{"zelmora"}, "/home/jos\xE9"}, {{"zelmora"}, "/home/jos" + R}},
      {"Arabic kept",
       {{"zelmora", "\xD8\xAA\xD8\xB1\xD9\x86\xD9\x8A\xD9\x85"}, "/"},
       {{"zelmora", "\xD8\xAA\xD8\xB1\xD9\x86\xD9\x8A\xD9\x85"}, "/"}},
      {"nothing", {{}, ""}, {{}, ""}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string text;
    ASSERT_NO_THROW(text = hand_over_message(r.sent));
    EXPECT_TRUE(zlm::utf8::valid(text));
    auto got = read_hand_over(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->argv, r.read.argv);
    EXPECT_EQ(got->cwd, r.read.cwd);
  }
}

TEST(HandOver, TheReaderCleansRawBytesAndRefusesWhatIsNoHandOver) {
  // What a sender writing bytes as they come would put on the socket.
  auto raw = read_hand_over("{\"argv\":[\"zelmora\",\"zelmora://auth/callback?state=\xC3(\"],\"cwd\":\"/tmp/\xFF\"}");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->argv, (std::vector<std::string>{"zelmora", "zelmora://auth/callback?state=" + R + "("}));
  EXPECT_EQ(raw->cwd, "/tmp/" + R);
  // Without a folder the hand-over still counts.
  EXPECT_EQ(read_hand_over(R"({"argv":["zelmora"]})").value_or(HandOver{}).argv, std::vector<std::string>{"zelmora"});
  for (const char* bad :
       {"", "not json", "[]", R"({"cwd":"/"})", R"({"argv":"zelmora"})", R"({"argv":[1]})", "{\"argv\":[\"a\"", "\xFF"})
    EXPECT_FALSE(read_hand_over(bad).has_value()) << bad;
}

}  // namespace
