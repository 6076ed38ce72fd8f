/*
 * Computes the SipHash keyed hash with a chosen number of rounds. The key seeds four words of
 * state, compress mixes in the message eight bytes at a time, and the closing rounds run before
 * the words are folded into one.
 */
#include "core/siphash.h"

namespace zlm {

namespace {

// `b` must be 1 to 63, since a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m, int rounds) {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }
};

// Builds the value byte by byte, so the result does not depend on the host's byte order; `n` is at
// most 8.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

}  // namespace

std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view message, int c_rounds, int d_rounds) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t n = message.size();
  std::size_t full = n - n % 8;
  for (std::size_t i = 0; i < full; i += 8) s.compress(load_le(p + i, 8), c_rounds);
  // The top byte holds the length modulo 256, the rest the 0 to 7 leftover bytes: for 11 bytes, 3
  // leftovers and 11 on top.
  std::uint64_t last = (std::uint64_t{n & 0xff} << 56) | load_le(p + full, n - full);
  s.compress(last, c_rounds);
  s.v2 ^= 0xff;
  for (int i = 0; i < d_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace zlm
