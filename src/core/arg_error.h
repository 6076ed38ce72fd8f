#pragma once
// A page call whose argument is missing or of the wrong type; the text is what the page receives.
#include <stdexcept>

namespace zlm {

struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace zlm
