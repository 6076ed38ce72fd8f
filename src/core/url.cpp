/*
 * Splits an absolute URL into its parts, decodes query strings and picks a deep link out of a
 * command line. parse_url cuts at the first ':' and leaves the parts after it as written, escapes
 * included; parse_query decodes, and only after splitting, so an escaped "&" or "=" stays inside
 * its value. deep_link_from_argv leans on parse_url for both the syntax check and the lower-cased
 * scheme.
 */
#include "core/url.h"

#include <algorithm>
#include <cctype>

#include "core/http.h"

namespace zlm {

namespace {
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string form_decode(const std::string& in) {
  // Pluses go first, so that "%2B" still decodes to a real plus. A failed decode returns this
  // text, its pluses already spaces.
  std::string plus = in;
  std::replace(plus.begin(), plus.end(), '+', ' ');
  auto d = http::percent_decode(plus);
  return d ? *d : plus;
}
}  // namespace

std::optional<ParsedUrl> parse_url(const std::string& text) {
  if (text.empty()) return std::nullopt;
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  ParsedUrl u;
  u.scheme = lower(text.substr(0, colon));
  std::string rest = text.substr(colon + 1);
  // The fragment is cut before the query because a '?' after '#' belongs to the fragment:
  // "a:b#c?d" has no query.
  if (auto hash = rest.find('#'); hash != std::string::npos) {
    u.fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  if (auto q = rest.find('?'); q != std::string::npos) {
    u.query = rest.substr(q + 1);
    rest.resize(q);
  }
  if (rest.rfind("//", 0) == 0) {
    rest.erase(0, 2);
    auto slash = rest.find('/');
    u.host = rest.substr(0, slash);
    u.path = slash == std::string::npos ? "" : rest.substr(slash);
  } else {
    u.path = rest;
  }
  return u;
}

std::vector<std::pair<std::string, std::string>> parse_query(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start <= query.size()) {
    auto amp = query.find('&', start);
    std::string part = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!part.empty()) {
      // Only the first '=' splits: "a=b=c" gives "a" and "b=c".
      auto eq = part.find('=');
      if (eq == std::string::npos)
        out.emplace_back(form_decode(part), "");
      else
        out.emplace_back(form_decode(part.substr(0, eq)), form_decode(part.substr(eq + 1)));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

std::optional<std::string> deep_link_from_argv(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes) {
  if (argv.size() != 2) return std::nullopt;
  auto u = parse_url(argv[1]);
  if (!u) return std::nullopt;
  for (const auto& s : schemes)
    if (lower(s) == u->scheme) return argv[1];
  return std::nullopt;
}

}  // namespace zlm
