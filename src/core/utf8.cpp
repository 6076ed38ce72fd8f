/*
 * Decodes, checks, repairs and trims UTF-8 held in plain byte strings. decode_at is the one judge
 * of what is well formed: the loops here step by the length it returns and treat 0 as a bad
 * sequence, at which valid fails, replace_invalid substitutes and trim_white_space stops.
 */
#include "core/utf8.h"

namespace zlm::utf8 {

// Needs i < s.size(), as the lead byte is read unchecked. `out` is written only on success.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb >> 6) != 2) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  // The smallest code point that needs each length, indexed by len. C0 80 decodes to 0, which is
  // below 0x80, so it is refused as overlong.
  static constexpr char32_t kMinFor[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMinFor[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return len;
}

bool valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    std::size_t n = decode_at(s, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {

// How many bytes at s[i] begin a sequence that could still be well formed: at least 1.
std::size_t ill_formed_length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong below
    if (b == 0xED) hi = 0x9F;  // surrogates above
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // past U+10FFFF above
  } else {
    return 1;
  }
  // Counts the lead byte and the continuation bytes that fit it, stopping at the first that does
  // not. E2 82 41 gives 2, so one U+FFFD stands for E2 82 and the 'A' is kept. The result is at
  // least 1, so replace_invalid always moves on.
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (c < lo || c > hi) : (c >> 6) != 2) break;
  }
  return k;
}

}  // namespace

std::string replace_invalid(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    if (std::size_t n = decode_at(s, i, c)) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += ill_formed_length(s, i);
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e) {
    char32_t c;
    std::size_t n = decode_at(s, b, c);
    if (n == 0 || !is_white_space(c)) break;
    b += n;
  }
  while (e > b) {
    // Walks back over continuation bytes to a possible lead. The decoded length must then end
    // exactly at e, or a stray continuation byte after a space would be trimmed with it.
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) >> 6) == 2) --start;
    char32_t c;
    std::size_t n = decode_at(s, start, c);
    if (n == 0 || start + n != e || !is_white_space(c)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

}  // namespace zlm::utf8
