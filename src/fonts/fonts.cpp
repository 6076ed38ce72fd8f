/*
 * Lists the installed font families through fontconfig and tidies the names into a sorted list
 * without duplicates. collect_font_families gathers one raw name per font and passes them all to
 * normalise_families, which does no font work itself.
 */
#include "fonts/fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "core/utf8.h"

namespace zlm::fonts {

std::vector<std::string> normalise_families(const std::vector<std::string>& names) {
  // The set both sorts and drops duplicates, which are common because the faces of one family
  // share its name.
  std::set<std::string> set;
  for (const auto& raw : names) {
    std::string name(utf8::trim_white_space(raw));
    if (name.empty() || name.front() == '.') continue;
    set.insert(std::move(name));
  }
  return {set.begin(), set.end()};
}

std::vector<std::string> collect_font_families() {
  // A configuration of our own per call: fontconfig's default one is not safe to share between
  // threads that may be loading it at the same time.
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), FcConfigDestroy);
  if (!config) throw std::runtime_error("fontconfig could not be loaded");
  // An empty pattern matches every font; the object set below limits what is returned to the
  // family property.
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                      FcObjectSetDestroy);
  if (!pattern || !objects) throw std::runtime_error("out of memory");
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(FcFontList(config.get(), pattern.get(), objects.get()),
                                                              FcFontSetDestroy);
  if (!set) throw std::runtime_error("fontconfig could not list the fonts");

  std::vector<std::string> names;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    // Index 0 is the first family name. The string belongs to the pattern, so it is copied here
    // before the font set is freed. A font without a family is skipped.
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
      names.emplace_back(reinterpret_cast<const char*>(family));
  }
  return normalise_families(names);
}

}  // namespace zlm::fonts
