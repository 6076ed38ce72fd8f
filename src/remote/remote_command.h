#pragma once
// Turns a phone's command message into the typed object the pages receive as "remote-cmd".
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zlm::remote {

// Font bumps beyond this are clamped (the phone page sends ±4).
inline constexpr std::int64_t kMaxFontDelta = 100;

// The commands a phone may send, as the pages know them.
inline constexpr std::array<std::string_view, 10> kRemoteCommandNames = {
    "go-live",     "stop-live",    "font-bump",     "font-auto",   "screen-mode",
    "select-song", "select-slide", "bible-chapter", "bible-verse", "request-state",
};

// The largest message a phone may send. The commands carry ids, names and numbers, and at most
// one slide's or verse's text, which the phone page clips well within this (the console reads
// neither text). A larger message is no command of ours and ends the session.
inline constexpr std::size_t kMaxPhoneMessage = 8 * 1024;
// The frames one message may come in. The phone page sends each command in one; a message of
// more is no command of ours either, and ends the session as one too large does.
inline constexpr std::size_t kMaxPhoneMessageFrames = 16;

// nullopt: not JSON, not an object, no text `cmd`, or a command we don't know. The result holds
// `cmd` and exactly that command's fields, with defaults for absent or mistyped values.
std::optional<nlohmann::json> remote_command_from_text(std::string_view text);

}  // namespace zlm::remote
