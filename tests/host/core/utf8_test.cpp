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
