#pragma once
// A small URL parser for deep links: scheme://host/path?query#fragment.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zlm {

struct ParsedUrl {
  std::string scheme;    // lower-cased
  std::string host;      // as written: the scheme is no web scheme, so its host keeps its case
  std::string path;      // as written ("" when absent)
  std::string query;     // without "?"
  std::string fragment;  // without "#"
};

// Parses an absolute URL with a scheme; nullopt when the text is not one (no scheme, bad characters).
std::optional<ParsedUrl> parse_url(const std::string& text);

// Decodes "a=1&b=x%20y" (form rules: "+" is a space) into ordered pairs; bad escapes are kept as written.
std::vector<std::pair<std::string, std::string>> parse_query(const std::string& query);

// The deep-link command-line rule of a second launch: exactly the program path and one argument
// that parses as a URL of one of `schemes`. Returns that URL.
std::optional<std::string> deep_link_from_argv(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes);

}  // namespace zlm
