#include "core/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace zlm {
namespace {

std::string bytes_0_to(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

// Key 00 01 … 0f, message 00 01 … (n−1): the reference vectors' layout. The SipHash-2-4 value is the
// one published with the algorithm; the 1-3 values come from an independent implementation.
TEST(SipHash, ReferenceVectors) {
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(siphash(k0, k1, bytes_0_to(15), 2, 4), 0xa129ca6149be45e5ULL);

  struct Row {
    int n;
    std::uint64_t keyed, zero_key;
  };
  const Row rows[] = {
      {0, 0xabac0158050fc4dcULL, 0xd1fba762150c532cULL},  {1, 0xc9f49bf37d57ca93ULL, 0x68a914128e01e473ULL},
      {7, 0xd3927d989bb11140ULL, 0x2f098ab0c751325aULL},  {8, 0x369095118d299a8eULL, 0xead411e67ebe2eeaULL},
      {15, 0xd320d86d2a519956ULL, 0xf30eb725bb91c9eaULL}, {16, 0xcc4fdd1a7d908b66ULL, 0x8972188433a5c5b7ULL},
      {63, 0x9d199062b7bbb3a8ULL, 0x385d3e39e5f37359ULL},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(siphash13(k0, k1, bytes_0_to(r.n)), r.keyed);
    EXPECT_EQ(siphash13(0, 0, bytes_0_to(r.n)), r.zero_key);
  }
}

}  // namespace
}  // namespace zlm
