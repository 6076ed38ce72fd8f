#include "fonts/fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

namespace zlm::fonts {

namespace {

// Decodes one UTF-8 code point at `i`; invalid bytes count as one non-space unit.
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  char32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = static_cast<std::size_t>(n);
  return cp;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t len;
    if (!is_space(decode(s, begin, len))) break;
    begin += len;
  }
  std::size_t end = begin;  // one past the last non-space code point
  for (std::size_t i = begin; i < s.size();) {
    std::size_t len;
    bool space = is_space(decode(s, i, len));
    i += len;
    if (!space) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

}  // namespace

std::vector<std::string> normalise_families(const std::vector<std::string>& names) {
  std::set<std::string> set;
  for (const auto& raw : names) {
    std::string name = trim(raw);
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
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                      FcObjectSetDestroy);
  if (!pattern || !objects) throw std::runtime_error("out of memory");
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
      FcFontList(config.get(), pattern.get(), objects.get()), FcFontSetDestroy);
  if (!set) throw std::runtime_error("fontconfig could not list the fonts");

  std::vector<std::string> names;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
      names.emplace_back(reinterpret_cast<const char*>(family));
  }
  return normalise_families(names);
}

}  // namespace zlm::fonts
