#pragma once
// Installed font families, for the template editor's font list.
#include <string>
#include <vector>

namespace zlm::fonts {

// Trims Unicode white space at both ends, drops empty names and names beginning with ".", and
// answers the rest once each, sorted by the bytes of their UTF-8 text.
std::vector<std::string> normalise_families(const std::vector<std::string>& names);

// The first family name of every installed face (system-wide and the user's own fonts), through
// fontconfig, normalised as above. Blocking; call it on the blocking pool. Throws on failure.
std::vector<std::string> collect_font_families();

}  // namespace zlm::fonts
