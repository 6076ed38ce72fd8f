#include "shell/policy/opener.h"

#include <array>
#include <string>

namespace zlm::policy {

namespace {
bool word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
}  // namespace

bool opener_allows(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kPrefixes{"mailto:", "tel:", "http://", "https://"};
  for (auto prefix : kPrefixes) {
    if (url.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = url.substr(prefix.size());
    // \w+ then .+ : one word character, then at least one more character that is not a line feed
    // (the word run may end anywhere, so the character right after the first one decides).
    if (rest.size() >= 2 && word(rest[0]) && rest[1] != '\n') return true;
  }
  return false;
}

Decision decide_open_url(std::string_view url) {
  if (opener_allows(url)) return Decision::allow();
  return Decision::refuse("refused to open \"" + std::string(url) +
                          "\": only https, http, mailto and tel addresses may be opened");
}

}  // namespace zlm::policy
