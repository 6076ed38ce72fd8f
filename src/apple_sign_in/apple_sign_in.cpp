/*
 * Ignores the nonce and returns the same text for each call.
 */
#include "apple_sign_in/apple_sign_in.h"

namespace zlm::apple_sign_in {

std::string apple_sign_in(const std::optional<std::string>&) { return "unavailable"; }

}  // namespace zlm::apple_sign_in
