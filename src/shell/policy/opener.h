#pragma once
// Which addresses the opener hands to the system browser: the rule
// "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+" (\w = ASCII letter, digit or "_"; "." = any
// character but a line feed). Anything else - file:, bare paths, other schemes - is refused.
#include <string_view>

#include "shell/policy/decision.h"

namespace zlm::policy {

bool opener_allows(std::string_view url);

// The same, with the refusal text the page's call rejects with.
Decision decide_open_url(std::string_view url);

}  // namespace zlm::policy
