#pragma once
// Turns a phone's command message into the typed object the pages receive as "remote-cmd".
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zlm::remote {

// Font bumps beyond this are clamped (the phone page sends ±4).
inline constexpr std::int64_t kMaxFontDelta = 100;

// nullopt: not JSON, not an object, no text `cmd`, or a command we don't know. The result holds
// `cmd` and exactly that command's fields, with defaults for absent or mistyped values.
std::optional<nlohmann::json> remote_command_from_text(std::string_view text);

}  // namespace zlm::remote
