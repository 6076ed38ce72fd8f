/*
 * Serves embedded files by request path. AssetTable::find does a binary search over the sorted
 * entries, and resolve_asset probes it with one candidate path after another until one matches.
 * mime_for_path works on the path alone, without the table. An Asset holds views into the table's
 * memory, so it stays usable only while that storage lives.
 */
#include "core/assets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace zlm {

std::optional<Asset> AssetTable::find(std::string_view key) const {
  const AssetEntry* begin = entries_;
  const AssetEntry* end = entries_ + count_;
  // lower_bound gives the first key not less than the wanted one, which may be a different key or
  // the end, hence the equality check after it.
  const AssetEntry* it = std::lower_bound(
      begin, end, key, [](const AssetEntry& e, std::string_view k) { return std::string_view(e.key) < k; });
  if (it == end || std::string_view(it->key) != key) return std::nullopt;
  // The key comes from the entry, not the argument: resolve_asset passes temporary strings that
  // are gone when its caller reads the result.
  return Asset{it->key, {it->data, it->size}};
}

std::size_t AssetTable::total_bytes() const {
  std::size_t total = 0;
  for (std::size_t i = 0; i < count_; ++i) total += entries_[i].size;
  return total;
}

namespace {

// A leading or trailing dot does not count: "/.env" and "/name." have no extension here, and
// "/a.b/c" is judged by "c".
bool last_segment_has_extension(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = last.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < last.size();
}

}  // namespace

std::optional<Asset> resolve_asset(const AssetTable& table, std::string_view path) {
  std::string p(path.empty() ? "/" : path);
  if (p.front() != '/') p.insert(p.begin(), '/');
  if (auto a = table.find(p)) return a;
  if (last_segment_has_extension(p)) return std::nullopt;
  if (auto a = table.find(p + ".html")) return a;
  // Dropping the final slash makes "/docs/" probe "/docs/index.html", not "/docs//index.html".
  std::string dir = p.back() == '/' ? p.substr(0, p.size() - 1) : p;
  if (auto a = table.find(dir + "/index.html")) return a;
  return table.find("/index.html");
}

std::string_view mime_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kTypes{{
      {"html", "text/html"},       {"htm", "text/html"},       {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},        {"json", "application/json"},
      {"map", "application/json"}, {"txt", "text/plain"},      {"enc", "text/plain"},
      {"svg", "image/svg+xml"},    {"png", "image/png"},       {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"gif", "image/gif"},       {"webp", "image/webp"},
      {"bmp", "image/bmp"},        {"ico", "image/x-icon"},    {"ttf", "font/ttf"},
      {"otf", "font/otf"},         {"woff", "font/woff"},      {"woff2", "font/woff2"},
      {"mp4", "video/mp4"},        {"m4v", "video/mp4"},       {"webm", "video/webm"},
      {"mov", "video/quicktime"},  {"pdf", "application/pdf"}, {"wasm", "application/wasm"},
  }};
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Lower-cased below so that "PNG" matches "png"; a trailing dot leaves this empty and ends in
  // the default type.
  std::string ext(last.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, t] : kTypes)
    if (e == ext) return t;
  if (ext == "mkv") return "video/x-matroska";
  if (ext == "avi") return "video/x-msvideo";
  if (ext == "mp3") return "audio/mpeg";
  return "application/octet-stream";
}

}  // namespace zlm
