#pragma once
// What the update endpoint offers and what installing it means, free of the network: the
// endpoint address, the release answer, version order, and writing a verified executable over
// the running one.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace zlm::updater {

// "linux" and the processor ("x86_64", "aarch64", …) as the endpoint names them.
std::string target_name();
std::string arch_name();

// Fills {{target}}, {{arch}} and {{current_version}} (each value percent-encoded).
std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version);

// The order of two versions by their first three parts, split at ".", "+" and "-" (a missing or
// non-numeric part counts 0): -1, 0 or 1. So 1.2 equals 1.2.0, a suffix changes nothing and
// 1.10.0 is newer than 1.9.9. The console orders versions the same way.
int compare_versions(std::string_view a, std::string_view b);

struct Release {
  std::string version;
  std::string current_version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;  // the minisign signature file, as the answer carries it
  nlohmann::json raw;     // the whole answer (with the program's own `min_version`)
};
struct NoUpdate {};

// The endpoint's answer: 204, or a version not newer than the running one, is no update; a
// release without this platform's entry, or anything else malformed, is an error text.
std::variant<Release, NoUpdate, std::string> parse_release(unsigned status, std::string_view body,
                                                           std::string_view platform_key,
                                                           std::string_view current_version);

// The trusted comment names the offered version ("version:<v>" among its tab- or space-separated
// fields).
bool trusted_comment_names(std::string_view comment, std::string_view version);

// Verifies `file` against the signature file and the key, and that the signature's trusted
// comment names `version`; only then writes it beside `executable` and renames it over it, with
// the executable's permissions. nullopt on success, else the reason (nothing written then).
std::optional<std::string> install_verified(std::span<const std::uint8_t> file, std::string_view signature,
                                            std::string_view public_key, std::string_view version,
                                            const std::string& executable);

}  // namespace zlm::updater
