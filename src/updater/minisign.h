#pragma once
// Minisign signatures: Ed25519 over the file (legacy "Ed") or over its BLAKE2b-512 hash
// (prehashed "ED"), a key id naming the signing key, and a global signature over the signature
// and the trusted comment, so that comment cannot be changed either.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace zlm::updater {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// A public-key file ("untrusted comment: …" then the base64 key line), the key line alone, or
// either of them base64-encoded once more (as build settings carry it). The error text otherwise.
std::variant<MinisignKey, std::string> parse_public_key(std::string_view text);

// A signature file (four lines), or the same base64-encoded once more.
std::variant<MinisignSignature, std::string> parse_signature(std::string_view text);

// Checks `data` against the signature and the key; nullopt when it holds, else why not.
std::optional<std::string> verify(const MinisignKey& key, const MinisignSignature& sig,
                                  std::span<const std::uint8_t> data);

// Base64 (standard alphabet, padding optional, surrounding white space ignored).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace zlm::updater
