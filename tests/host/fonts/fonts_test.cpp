/*
 * Checks how raw font family names become the list of families, first with fixed input and then
 * with the fonts that are installed. The fixed cases settle trimming, dropping, merging and order;
 * the last test looks for the same properties in the real list.
 */
#include "fonts/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zlm::fonts {
namespace {

TEST(FontNames, NormalisedAndSorted) {
  // Wide and no-break spaces are trimmed like plain ones. Names that are blank or start with a dot
  // after trimming are dropped. Equal names merge, but "Amiri" and "amiri" both stay.
  const std::vector<std::string> raw = {
      "Noto Sans", "  Noto Sans ",    "\u00a0Amiri\u3000", ".SF Arabic", " .Hidden", "",      "   ",  "amiri",
      "Tajawal",   "\tDejaVu Sans\n", "Noto Naskh Arabic", "ثلث",        "نسخ",      "Amiri", "Zeta", "\u2003",
  };
  // Byte order: capitals before small letters, Latin before Arabic.
  const std::vector<std::string> expected = {
      "Amiri", "DejaVu Sans", "Noto Naskh Arabic", "Noto Sans", "Tajawal", "Zeta", "amiri", "ثلث", "نسخ"};
  EXPECT_EQ(normalise_families(raw), expected);
}

TEST(FontNames, InnerSpacesAndInvalidBytesStay) {
  // The literal is split after \xff because "B" is a hex digit and would be read as part of the
  // escape.
  EXPECT_EQ(normalise_families({"Noto  Sans  Arabic ",
                                "\xff"
                                "Broken"}),
            (std::vector<std::string>{"Noto  Sans  Arabic",
                                      "\xff"
                                      "Broken"}));
}

TEST(FontNames, InstalledFamiliesComeFromFontconfig) {
  auto families = collect_font_families();
  // The machine has fonts-noto-core and fonts-arabeyes.
  EXPECT_NE(std::find(families.begin(), families.end(), "Noto Naskh Arabic"), families.end());
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  // adjacent_find sees only neighbours, so this rules out duplicates because the list is sorted.
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
  for (const auto& f : families) {
    EXPECT_FALSE(f.empty());
    EXPECT_NE(f.front(), '.');
    EXPECT_NE(f.front(), ' ');
    EXPECT_NE(f.back(), ' ');
  }
}

}  // namespace
}  // namespace zlm::fonts
