/*
 * Reads minisign public keys and signatures and checks a file against them with OpenSSL. The two
 * parsers unwrap the text, split it into lines and copy the decoded fields into fixed arrays, so
 * `verify` works on sizes already checked. `verify` then tests the key id, the signature over the
 * file and the signature over the trusted comment, in that order. Here a returned text means
 * failure, and an empty optional means that all three agree.
 */
#include "updater/minisign.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

namespace zlm::updater {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The lines are views into `text`, which must outlive them. Blank lines at the end are dropped so
// that a final newline does not upset the line counts the parsers test; blank lines in between are
// kept.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
  while (!out.empty() && trim(out.back()).empty()) out.pop_back();
  return out;
}

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A text that is itself base64 of a minisign file: decode it once when it does not look like one.
std::string unwrap(std::string_view text) {
  text = trim(text);
  if (text.starts_with("untrusted comment:")) return std::string(text);
  // The decoded form is taken only if it starts like a minisign file. A bare key line is valid
  // base64 too, and comes back unchanged for parse_public_key to decode.
  if (auto d = base64_decode(text); d && d->starts_with("untrusted comment:")) return *d;
  return std::string(text);
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// `sig` must point to 64 bytes. A mismatch and an OpenSSL error both give false, so a failure
// inside the library cannot pass as a match.
bool ed25519_ok(const std::array<std::uint8_t, 32>& pk, const std::uint8_t* sig, const std::uint8_t* msg,
                std::size_t len) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pk.data(), pk.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing and takes the message in one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, msg, len) == 1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 64> out{};
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_blake2b512(), nullptr) != 1 || n != 64)
    return std::nullopt;
  return out;
}

}  // namespace

// Padding is optional, but a space or line break inside the text makes it fail.
std::optional<std::string> base64_decode(std::string_view text) {
  text = trim(text);
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = b64_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    // A byte is ready once 8 bits are waiting. "TWE=" loses its padding, then 12 bits give 'M'
    // with 4 left, and 6 more give 'a' with 2 left, which are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  if (bits >= 6) return std::nullopt;  // a lone trailing character
  return out;
}

std::variant<MinisignKey, std::string> parse_public_key(std::string_view text) {
  std::string body = unwrap(text);
  auto lines = lines_of(body);
  if (lines.empty()) return std::string("the update key is empty");
  // Either a whole key file, with the key on its second line, or the key line alone.
  std::string_view key_line = lines.size() >= 2 ? lines[1] : lines[0];
  if (lines.size() >= 2 && !lines[0].starts_with("untrusted comment:"))
    return std::string("the update key is no minisign public key");
  auto raw = base64_decode(key_line);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return std::string("the update key is no minisign Ed25519 public key");
  MinisignKey k;
  std::memcpy(k.key_id.data(), raw->data() + 2, 8);
  std::memcpy(k.public_key.data(), raw->data() + 10, 32);
  return k;
}

std::variant<MinisignSignature, std::string> parse_signature(std::string_view text) {
  std::string body = unwrap(text);
  auto lines = lines_of(body);
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    return std::string("the signature is no minisign signature");
  auto raw = base64_decode(lines[1]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!raw || raw->size() != 74) return std::string("the signature is no minisign signature");
  MinisignSignature s;
  // The case of the second letter decides what was signed: 'd' the file itself, 'D' its
  // BLAKE2b-512 hash.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd')
    s.prehashed = false;
  else if ((*raw)[0] == 'E' && (*raw)[1] == 'D')
    s.prehashed = true;
  else
    return std::string("the signature's algorithm is unknown");
  std::memcpy(s.key_id.data(), raw->data() + 2, 8);
  std::memcpy(s.signature.data(), raw->data() + 10, 64);
  // Kept without its prefix, because the global signature covers only the text after it.
  s.trusted_comment = std::string(lines[2].substr(std::strlen("trusted comment: ")));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return std::string("the signature's global signature is malformed");
  std::memcpy(s.global_signature.data(), global->data(), 64);
  return s;
}

std::optional<std::string> verify(const MinisignKey& key, const MinisignSignature& sig,
                                  std::span<const std::uint8_t> data) {
  // The id only tells which key was used and gives a clearer message; the proof lies in the
  // signature checks below.
  if (key.key_id != sig.key_id) return std::string("the signature was made with another key");
  bool ok;
  if (sig.prehashed) {
    auto h = blake2b512(data);
    if (!h) return std::string("the file could not be hashed");
    ok = ed25519_ok(key.public_key, sig.signature.data(), h->data(), h->size());
  } else {
    ok = ed25519_ok(key.public_key, sig.signature.data(), data.data(), data.size());
  }
  if (!ok) return std::string("the signature does not match the file");
  // The second signature covers the 64 bytes of the first followed by the comment, so a 20-byte
  // comment makes an 84-byte message. This ties the comment to this very signature: one taken from
  // another file fails.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (!ed25519_ok(key.public_key, sig.global_signature.data(), global.data(), global.size()))
    return std::string("the trusted comment does not match its signature");
  return std::nullopt;
}

}  // namespace zlm::updater
