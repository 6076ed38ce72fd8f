/*
 * Decodes and encodes percent escapes, cuts a request target down to its path, and turns a Range
 * header into one of three answers. decide_range relies on trim and number for its parsing, and
 * content_range formats the ByteRange it yields.
 */
#include "core/http.h"

#include <charconv>

namespace zlm::http {

namespace {
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The whole text must be digits that fit 64 bits: "", "12x", "+5" and an overflowing value all
// give nullopt.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}
}  // namespace

std::optional<std::string> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Two characters must follow the "%": in "%4", i + 2 is 2 and the size is 2, so it is
      // refused.
      if (i + 2 >= in.size()) return std::nullopt;
      int h = hex(in[i + 1]), l = hex(in[i + 2]);
      if (h < 0 || l < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, the slash.
      c = static_cast<char>(h * 16 + l);
      i += 2;
    }
    // Tested after decoding, so a raw NUL and "%00" are both refused.
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::string percent_encode(std::string_view in, std::string_view keep) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(in.size() * 3);
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127, as the digit table needs.
  for (unsigned char c : in) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string_view path_only(std::string_view target) {
  auto cut = target.find_first_of("?#");
  return cut == std::string_view::npos ? target : target.substr(0, cut);
}

RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t size) {
  if (!header) return FullBody{};
  std::string_view h = trim(*header);
  if (h.substr(0, 6) != "bytes=") return FullBody{};
  h.remove_prefix(6);
  if (h.find(',') != std::string_view::npos) return FullBody{};
  auto dash = h.find('-');
  if (dash == std::string_view::npos) return FullBody{};
  std::string_view a = trim(h.substr(0, dash)), b = trim(h.substr(dash + 1));
  if (a.empty()) {  // suffix: the last N bytes
    auto n = number(b);
    if (!n) return FullBody{};
    if (*n == 0 || size == 0) return Unsatisfiable{};
    // A suffix longer than the resource means all of it: "bytes=-500" of 200 bytes gives 0 to 199.
    std::uint64_t len = *n > size ? size : *n;
    return ByteRange{size - len, size - 1};
  }
  auto first = number(a);
  if (!first) return FullBody{};
  std::optional<std::uint64_t> last;
  if (!b.empty()) {
    last = number(b);
    if (!last || *last < *first) return FullBody{};
  }
  // Also catches size 0, so that size - 1 below cannot wrap around.
  if (*first >= size) return Unsatisfiable{};
  // An open or too large end is clamped to the last byte: "bytes=900-2000" of 1000 bytes gives 900
  // to 999.
  std::uint64_t end = (!last || *last >= size) ? size - 1 : *last;
  return ByteRange{*first, end};
}

std::string content_range(const ByteRange& r, std::uint64_t size) {
  return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size);
}

}  // namespace zlm::http
