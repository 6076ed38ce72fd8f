#pragma once
// Sign in with Apple exists only on Apple's platforms.
#include <optional>
#include <string>

namespace zlm::apple_sign_in {

// The error text of a sign-in attempt with the given nonce; here always "unavailable".
std::string apple_sign_in(const std::optional<std::string>& nonce);

}  // namespace zlm::apple_sign_in
