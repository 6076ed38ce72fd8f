/*
 * Parses a phone's message and rebuilds it as a new JSON object, so keys a command does not define
 * are left behind. The name is checked against kRemoteCommandNames first; then one branch per
 * command fills its fields through small readers that fall back to a default on a missing or
 * mistyped value. A new command needs both an entry in that list and a branch here, or it is
 * refused.
 */
#include "remote/remote_command.h"

#include <algorithm>
#include <limits>
#include <string>

namespace zlm::remote {
namespace {

using json = nlohmann::json;

std::string text_or(const json& o, const char* key, const char* def) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string(def);
}

// Only a non-negative integer written without fraction or exponent.
std::uint64_t unsigned_or(const json& o, const char* key, std::uint64_t def) {
  auto it = o.find(key);
  return it != o.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : def;
}

std::int64_t delta_of(const json& o) {
  auto it = o.find("delta");
  if (it == o.end()) return 0;
  std::int64_t d;
  // The unsigned test must come first, because is_number_integer is true for unsigned values too.
  // 500 becomes 100 and -500 becomes -100, but 9223372036854775808 does not fit the signed type
  // and gives 0.
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    d = static_cast<std::int64_t>(u);
  } else if (it->is_number_integer()) {
    d = it->get<std::int64_t>();
  } else {
    return 0;
  }
  return std::clamp(d, -kMaxFontDelta, kMaxFontDelta);
}

}  // namespace

std::optional<json> remote_command_from_text(std::string_view text) {
  // With exceptions turned off, a syntax error yields a discarded value, which the next line
  // tests.
  json in = json::parse(text.begin(), text.end(), nullptr, false);
  if (in.is_discarded() || !in.is_object()) return std::nullopt;
  auto c = in.find("cmd");
  if (c == in.end() || !c->is_string()) return std::nullopt;
  const std::string cmd = c->get<std::string>();
  if (std::find(kRemoteCommandNames.begin(), kRemoteCommandNames.end(), cmd) == kRemoteCommandNames.end())
    return std::nullopt;

  json out = json::object();
  out["cmd"] = cmd;
  if (cmd == "go-live" || cmd == "stop-live" || cmd == "request-state") {
  } else if (cmd == "font-bump") {
    out["delta"] = delta_of(in);
  } else if (cmd == "font-auto") {
    auto it = in.find("on");
    // Only a literal false turns this off: a missing `on`, a 0 or the text "false" all give true.
    out["on"] = !(it != in.end() && it->is_boolean() && !it->get<bool>());
  } else if (cmd == "screen-mode") {
    out["mode"] = text_or(in, "mode", "current");
  } else if (cmd == "select-song") {
    out["songId"] = text_or(in, "songId", "");
  } else if (cmd == "select-slide") {
    out["songId"] = text_or(in, "songId", "");
    out["originalIndex"] = unsigned_or(in, "originalIndex", 0);
    out["content"] = text_or(in, "content", "");
  } else if (cmd == "bible-chapter") {
    out["bookName"] = text_or(in, "bookName", "");
    out["chapter"] = unsigned_or(in, "chapter", 1);
  } else if (cmd == "bible-verse") {
    out["bookName"] = text_or(in, "bookName", "");
    out["chapter"] = unsigned_or(in, "chapter", 1);
    out["verse"] = unsigned_or(in, "verse", 1);
    out["text"] = text_or(in, "text", "");
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace zlm::remote
