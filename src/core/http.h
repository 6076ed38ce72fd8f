#pragma once
// Small HTTP helpers shared by the asset scheme, the loopback media listener and the LAN server.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zlm::http {

// Percent-decodes a URL path; "+" stays "+". Returns nullopt on a malformed escape or a NUL byte.
std::optional<std::string> percent_decode(std::string_view in);

// Percent-encodes (upper-case hex) every byte except A-Z a-z 0-9 - . _ ~ and those in `keep`
// (e.g. "/" for a path).
std::string percent_encode(std::string_view in, std::string_view keep = {});

// Strips "?query" and "#fragment".
std::string_view path_only(std::string_view target);

struct FullBody {};  // no Range header, or one we answer with the whole body
struct ByteRange {
  std::uint64_t first, last;
};                        // inclusive; answer 206
struct Unsatisfiable {};  // answer 416 with "bytes */size"
using RangeDecision = std::variant<FullBody, ByteRange, Unsatisfiable>;

// Decides a single "bytes=" range against a resource of `size` bytes. A malformed header or a
// multi-range request is answered with the whole body (allowed by HTTP, and what players cope with).
RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t size);

std::string content_range(const ByteRange& r, std::uint64_t size);

}  // namespace zlm::http
