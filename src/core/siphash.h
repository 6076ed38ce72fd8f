#pragma once
// SipHash with a configurable number of compression (c) and finalisation (d) rounds.
#include <cstdint>
#include <string_view>

namespace zlm {

std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view message, int c_rounds, int d_rounds);

// SipHash-1-3, the variant the template-media copy names use.
inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  return siphash(k0, k1, message, 1, 3);
}

}  // namespace zlm
