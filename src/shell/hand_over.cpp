/*
 * Turns a launch's arguments and folder into JSON text and back, refusing a malformed argument
 * list but tolerating a bad folder.
 */
#include "shell/hand_over.h"

#include <nlohmann/json.hpp>

#include "core/utf8.h"

namespace zlm::shell {

using json = nlohmann::json;

std::string hand_over_message(const HandOver& h) {
  json argv = json::array();
  // dump() throws on a string that is not valid UTF-8, so each is repaired before it goes in.
  for (const auto& a : h.argv) argv.push_back(utf8::replace_invalid(a));
  return json{{"argv", std::move(argv)}, {"cwd", utf8::replace_invalid(h.cwd)}}.dump();
}

std::optional<HandOver> read_hand_over(std::string_view message) {
  // A sender of another build may still send raw bytes inside its strings.
  json j = json::parse(utf8::replace_invalid(message), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto a = j.find("argv");
  if (a == j.end() || !a->is_array()) return std::nullopt;
  HandOver h;
  for (const auto& v : *a) {
    if (!v.is_string()) return std::nullopt;
    h.argv.push_back(v.get<std::string>());
  }
  // A missing or non-string cwd stays empty; the arguments are still handed over.
  if (auto c = j.find("cwd"); c != j.end() && c->is_string()) h.cwd = c->get<std::string>();
  return h;
}

}  // namespace zlm::shell
