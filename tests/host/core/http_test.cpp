/*
 * Checks the text handling behind HTTP requests: decoding and encoding percent escapes, cutting a
 * target down to its path, and turning a Range header with a body size into a decision. The
 * functions are pure, so each test is a table of inputs and results with no shared state. Encoding
 * is also fed back through decoding, which must return the original text.
 */
#include <gtest/gtest.h>

#include "core/http.h"

using namespace zlm::http;

namespace {

// A plus sign stays a plus, and hex digits may be of either case. An escape that is cut short, is
// not hex or stands for a zero byte fails the whole string with nullopt instead of being passed
// through.
TEST(PercentDecode, Table) {
  struct {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"/Dark%20logo.png", "/Dark logo.png"},
      {"/%D8%B3%D9%84%D8%A7%D9%85.png", "/\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85.png"},
      {"/plain", "/plain"},
      {"/a+b", "/a+b"},
      {"/%41%2f", "/A/"},
      {"/bad%2", std::nullopt},
      {"/bad%", std::nullopt},
      {"/bad%zz", std::nullopt},
      {"/nul%00", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(PercentEncode, KeepsOnlyUnreservedAndWhatTheCallerNames) {
  struct {
    const char* in;
    const char* keep;
    const char* out;
  } cases[] = {
      {"AZaz09-._~", "", "AZaz09-._~"},
      {"1.2.6+a b", "", "1.2.6%2Ba%20b"},
      {"/a b/c#d?e%f/\xC3\xBC", "/", "/a%20b/c%23d%3Fe%25f/%C3%BC"},
      {"/a/b", "", "%2Fa%2Fb"},
      {"\xD8\xB3", "", "%D8%B3"},
      {"", "", ""},
  };
  for (auto& c : cases) {
    EXPECT_EQ(percent_encode(c.in, c.keep), c.out) << c.in;
    EXPECT_EQ(percent_decode(percent_encode(c.in, c.keep)), c.in) << "round trip of " << c.in;
  }
  // The length is given because a plain char pointer would end at the zero byte. There is no round
  // trip here, since percent_decode refuses %00.
  EXPECT_EQ(percent_encode(std::string_view("a\0b", 3)), "a%00b");
}

TEST(PathOnly, DropsQueryAndFragment) {
  EXPECT_EQ(path_only("/?outputMode=1&presetId=pr-main"), "/");
  EXPECT_EQ(path_only("/pptx-worker.html?url=a#x"), "/pptx-worker.html");
  EXPECT_EQ(path_only("/index.html"), "/index.html");
}

// kind is the index of the alternative in the variant that decide_range returns. first and last
// are both inclusive and are compared only for kind 1.
struct RangeCase {
  const char* header;  // nullptr: no header
  std::uint64_t size;
  int kind;  // 0 full, 1 range, 2 unsatisfiable
  std::uint64_t first = 0, last = 0;
};

// A suffix counts back from the end: -10 of 100 bytes starts at 100 - 10 = 90 and ends at 99.
TEST(DecideRange, Table) {
  RangeCase cases[] = {
      {nullptr, 100, 0},
      {"bytes=0-9", 100, 1, 0, 9},
      {"bytes=10-", 100, 1, 10, 99},      // open-ended
      {"bytes=-10", 100, 1, 90, 99},      // suffix
      {"bytes=-500", 100, 1, 0, 99},      // suffix longer than the body
      {"bytes=50-1000", 100, 1, 50, 99},  // end clipped
      {"bytes=100-", 100, 2},             // starts past the end → 416
      {"bytes=200-300", 100, 2},
      {"bytes=-0", 100, 2},
      {"bytes=0-0", 1, 1, 0, 0},
      {"bytes=0-1,5-9", 100, 0},  // multiple ranges: whole body
      {"bytes=9-3", 100, 0},      // malformed
      {"items=0-9", 100, 0},
      {"bytes=abc", 100, 0},
      {"bytes=0-9", 0, 2},
  };
  for (auto& c : cases) {
    auto d = decide_range(c.header ? std::optional<std::string_view>(c.header) : std::nullopt, c.size);
    SCOPED_TRACE(c.header ? c.header : "(none)");
    // Has to stop the test on a mismatch, or std::get below would throw on the wrong alternative.
    ASSERT_EQ(static_cast<int>(d.index()), c.kind);
    if (c.kind == 1) {
      auto r = std::get<ByteRange>(d);
      EXPECT_EQ(r.first, c.first);
      EXPECT_EQ(r.last, c.last);
    }
  }
  EXPECT_EQ(content_range(ByteRange{90, 99}, 100), "bytes 90-99/100");
}

}  // namespace
