#pragma once
// The embedded asset table: read-only data inside the executable, served without copying.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zlm {

struct AssetEntry {
  const char* key;            // request path, starting with "/"
  const unsigned char* data;  // bytes exactly as built
  std::size_t size;
};

struct Asset {
  std::string_view key;
  std::span<const unsigned char> bytes;
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

class AssetTable {
 public:
  AssetTable() = default;
  // `entries` must be sorted by key (byte order); the generator guarantees it.
  AssetTable(const AssetEntry* entries, std::size_t count) : entries_(entries), count_(count) {}

  std::optional<Asset> find(std::string_view key) const;
  std::size_t size() const { return count_; }
  const AssetEntry& at(std::size_t i) const { return entries_[i]; }
  std::size_t total_bytes() const;

 private:
  const AssetEntry* entries_ = nullptr;
  std::size_t count_ = 0;
};

// The table the build embedded (generated/assets_index.cpp).
AssetTable embedded_asset_table();

// Serving lookup for a decoded request path (no query): the path, path + ".html",
// path + "/index.html", then "/index.html" - except that a path whose last segment has a
// file extension never falls back, so a missing script or data file is a 404.
std::optional<Asset> resolve_asset(const AssetTable& table, std::string_view path);

// Content type by file extension (".mjs" is JavaScript); unknown → application/octet-stream.
std::string_view mime_for_path(std::string_view path);

}  // namespace zlm
