#pragma once
// UTF-8 checks shared by the LAN server, the PIN check, font family names and media file names.
#include <cstddef>
#include <string>
#include <string_view>

namespace zlm::utf8 {

// The length of the well-formed code point at s[i], which is stored in `out`; 0 when the bytes
// there are none (a bad lead or continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out);

bool valid(std::string_view s);

// The text with each stretch that is not UTF-8 replaced by U+FFFD, one for each maximal ill-formed
// subpart as Unicode recommends (what browsers do), so text from outside goes on as UTF-8.
std::string replace_invalid(std::string_view s);

// Unicode White_Space.
bool is_white_space(char32_t c);

// Strips White_Space from both ends; trimming stops at bytes that are not UTF-8.
std::string_view trim_white_space(std::string_view s);

}  // namespace zlm::utf8
