/*
 * Turns paths and scope patterns into lists of names and matches one against the other. compile
 * sorts a pattern's segments by kind, match walks both lists in step, and may_match_below answers
 * the looser question for a folder. Paths must pass through canonical_path before path_segments,
 * because matching compares names only and gives ".." or a symlink no special meaning.
 */
#include "shell/policy/path_glob.h"

#include <stdexcept>

#include "shell/policy/permissions.h"

namespace zlm::policy {

namespace fs = std::filesystem;

std::optional<fs::path> canonical_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path p{std::string(path)};
  if (!p.is_absolute()) return std::nullopt;
  std::error_code ec;
  // The end of the path need not exist, which a save target relies on. Errors come back through ec
  // and end as nullopt instead of an exception.
  fs::path c = fs::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  c = c.lexically_normal();
  std::string s = c.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return fs::path(s);
}

std::vector<std::string> path_segments(const fs::path& absolute) {
  std::vector<std::string> out;
  for (const auto& part : absolute.relative_path()) {
    std::string s = part.string();
    // A trailing slash yields an empty last element, which would count as a name.
    if (!s.empty()) out.push_back(std::move(s));
  }
  return out;
}

std::optional<PathPattern> PathPattern::compile(std::string_view text, const FolderOf& folder_of) {
  PathPattern pat;
  pat.text_ = std::string(text);
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '$') {
    auto slash = rest.find('/');
    std::string_view var = rest.substr(0, slash);
    auto folder = folder_of(var);
    if (!folder || folder->empty()) return std::nullopt;
    // Stored as literals, so a "*" in a real folder name stays an ordinary character.
    for (auto& seg : path_segments(*folder)) pat.segments_.push_back({Segment::Literal, std::move(seg)});
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  } else if (rest.empty() || rest.front() != '/') {
    throw std::invalid_argument("file scope pattern is not absolute: " + std::string(text));
  }
  while (!rest.empty()) {
    if (rest.front() == '/') {
      rest.remove_prefix(1);
      continue;
    }
    auto slash = rest.find('/');
    std::string seg(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // Only a whole segment "**" spans folders; "a**" is a glob within one name.
    if (seg == "**")
      pat.segments_.push_back({Segment::AnyDepth, {}});
    else if (seg.find('*') != std::string::npos)
      pat.segments_.push_back({Segment::Glob, std::move(seg)});
    else
      pat.segments_.push_back({Segment::Literal, std::move(seg)});
  }
  return pat;
}

bool PathPattern::match(const Segment* p, const Segment* pe, const std::string* s, const std::string* se) {
  for (; p != pe; ++p) {
    if (p->kind == Segment::AnyDepth) {
      for (const std::string* k = s;; ++k) {
        if (match(p + 1, pe, k, se)) return true;
        if (k == se) return false;
      }
    }
    if (s == se) return false;
    if (p->kind == Segment::Literal ? p->text != *s : !label_matches(p->text, *s)) return false;
    ++s;
  }
  return s == se;
}

bool PathPattern::may_match_below(const std::vector<std::string>& segments) const {
  std::size_t i = 0;
  for (const auto& p : segments_) {
    if (i == segments.size() || p.kind == Segment::AnyDepth) return true;
    if (p.kind == Segment::Literal ? p.text != segments[i] : !label_matches(p.text, segments[i])) return false;
    ++i;
  }
  return false;
}

bool PathPattern::matches(const std::vector<std::string>& segments) const {
  return match(segments_.data(), segments_.data() + segments_.size(), segments.data(),
               segments.data() + segments.size());
}

}  // namespace zlm::policy
