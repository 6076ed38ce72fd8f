#pragma once
// Error values of the command bodies.
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/os_error.h"

namespace zlm::app {

// A command's failure; what() is the error text the page receives.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using zlm::io_error_to_string;

}  // namespace zlm::app
