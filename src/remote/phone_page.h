#pragma once
#include <string_view>

namespace zlm::remote {
// The phone remote page, one self-contained HTML document built into the program.
std::string_view embedded_phone_page();
}  // namespace zlm::remote
