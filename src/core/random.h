#pragma once
// The system's random source, for secrets: tokens, channel secrets and PINs.
#include <cstddef>
#include <string>

namespace zlm {

// Fills `out` from getrandom(2). Throws std::system_error when the source fails.
void random_bytes(void* out, std::size_t size);

// 16 random bytes as 32 lower-case hex digits.
std::string random_token();

}  // namespace zlm
