#pragma once
// The display text of an I/O error: the system's message, then " (os error <code>)".
#include <string>
#include <system_error>

namespace zlm {

inline std::string io_error_to_string(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace zlm
