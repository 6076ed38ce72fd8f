#pragma once
// The answer of every check of the gate: allowed, or refused with the text the page's call rejects with.
#include <string>

namespace zlm::policy {

struct Decision {
  bool allowed = false;
  std::string error;  // empty when allowed

  static Decision allow() { return {true, {}}; }
  static Decision refuse(std::string why) { return {false, std::move(why)}; }
  explicit operator bool() const { return allowed; }
};

}  // namespace zlm::policy
