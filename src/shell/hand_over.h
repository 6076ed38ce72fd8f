#pragma once
// What a second launch hands the running program: its command line and working folder, as one
// JSON text over the single-instance socket. Bytes that are not UTF-8 (a link or a file name in
// another encoding) become U+FFFD on both sides: JSON cannot carry them, and the hand-over must
// neither fail nor be lost for them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zlm::shell {

struct HandOver {
  std::vector<std::string> argv;
  std::string cwd;
};

std::string hand_over_message(const HandOver& h);
// nullopt when the text is no hand-over (not JSON, or without `argv` as a list of texts).
std::optional<HandOver> read_hand_over(std::string_view message);

}  // namespace zlm::shell
