#include <gtest/gtest.h>

#include "core/utf8.h"

using namespace zlm;

TEST(Utf8, ValidRejectsMalformedOverlongSurrogateAndOutOfRange) {
  EXPECT_TRUE(utf8::valid(""));
  EXPECT_TRUE(utf8::valid("abc \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE2\x82\xAC \xF0\x9F\x8E\xB5"));
  EXPECT_FALSE(utf8::valid("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(utf8::valid("\xE0\x80\xAF"));      // overlong "/"
  EXPECT_FALSE(utf8::valid("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(utf8::valid("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(utf8::valid("\xE2\x82"));          // cut short
  EXPECT_FALSE(utf8::valid("a\x80"));             // a lone continuation byte
  EXPECT_FALSE(
      utf8::valid("\xE2"
                  "A\xAC"));  // a bad continuation byte
}

TEST(Utf8, TrimStripsUnicodeWhiteSpaceAndStopsAtMalformedBytes) {
  EXPECT_EQ(utf8::trim_white_space(" \t\xC2\xA0"
                                   "1234\xE2\x80\x83\xE3\x80\x80\n"),
            "1234");
  EXPECT_EQ(utf8::trim_white_space("\xE2\x80\x8B"
                                   "x"),
            "\xE2\x80\x8B"
            "x");  // zero width space is no White_Space
  EXPECT_EQ(utf8::trim_white_space("  \xFF "), "\xFF");
  EXPECT_EQ(utf8::trim_white_space("\xC0\xA0x"), "\xC0\xA0x");  // an overlong space is not a space
  EXPECT_EQ(utf8::trim_white_space(" \xE2\x80\x83 "), "");
}

TEST(Utf8, ReplaceInvalidGivesOneReplacementPerMaximalIllFormedPart) {
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  struct Row {
    std::string in, out;
  } rows[] = {
      {"", ""},
      {"zelmora://auth/callback?state=s1", "zelmora://auth/callback?state=s1"},
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xF0\x9F\x8E\xB5", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xF0\x9F\x8E\xB5"},
      {"state=\xFF", "state=" + R},         // a byte that never begins a character
      {"a\x80\x80z", "a" + R + R + "z"},    // lone continuation bytes, one each
      {"\xC0\xAF", R + R},                  // overlong: neither byte can begin well
      {"\xE2\x82", R},                      // cut short at the end: one part
      {"\xE2\x82z", R + "z"},               // cut short before a character
      {"\xED\xA0\x80", R + R + R},          // a surrogate: its second byte is out of range
      {"\xF0\x9F\x8E", R},                  // a four-byte character missing its last byte
      {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
      {"\xE6\x97\xA5\xFE\xE6\x97\xA5", "\xE6\x97\xA5" + R + "\xE6\x97\xA5"},
      // Shift-JIS and Latin-1 file names, as a desktop may hand them over
      {"\x83\x65\x83\x58\x83\x67.txt", R + "e" + R + "X" + R + "g.txt"},
      {"caf\xE9", "caf" + R},
  };
  for (const auto& r : rows) {
    auto got = utf8::replace_invalid(r.in);
    EXPECT_EQ(got, r.out) << r.in;
    EXPECT_TRUE(utf8::valid(got)) << r.in;
  }
}
