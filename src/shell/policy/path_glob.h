#pragma once
// Path patterns of the file scope and the canonical form that paths are matched in.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zlm::policy {

// The canonical absolute form of `path`: ".", ".." and the symlinks of every existing prefix
// resolved, no trailing slash. nullopt for an empty or relative path or one holding a NUL byte.
std::optional<std::filesystem::path> canonical_path(std::string_view path);

// The names of an absolute path below the root ("/a/b" → {"a", "b"}).
std::vector<std::string> path_segments(const std::filesystem::path& absolute);

// A pattern such as "$APPDATA/**" or "/srv/media/*.mp4". A leading variable stands for a folder and
// matches only that folder's own names (its text is never read as a pattern). In the rest, a
// segment "**" matches any number of segments (also none) and "*" any run of characters within
// one segment.
class PathPattern {
 public:
  using FolderOf = std::function<std::optional<std::filesystem::path>(std::string_view variable)>;

  // nullopt when the pattern's variable stands for no folder (an unknown or unresolved folder
  // must match nothing, never everything). Throws std::invalid_argument for a relative pattern.
  static std::optional<PathPattern> compile(std::string_view text, const FolderOf& folder_of);

  bool matches(const std::vector<std::string>& segments) const;
  // Whether the pattern may match a path strictly below the one of `segments`.
  bool may_match_below(const std::vector<std::string>& segments) const;
  const std::string& text() const { return text_; }

 private:
  struct Segment {
    enum Kind { Literal, Glob, AnyDepth } kind;
    std::string text;
  };
  static bool match(const Segment* p, const Segment* pe, const std::string* s, const std::string* se);
  std::vector<Segment> segments_;
  std::string text_;
};

}  // namespace zlm::policy
