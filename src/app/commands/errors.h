#pragma once
// Error values of the command bodies.
#include <stdexcept>
#include <string>
#include <system_error>

namespace zlm::app {

// A command's failure; what() is the error text the page receives.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The display text of an I/O error: the system's message, then " (os error <code>)".
std::string io_error_to_string(const std::error_code& ec);

}  // namespace zlm::app
