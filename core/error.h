// The error that operations the user started raise when they cannot complete. Its text is
// shown unchanged in a message box, so it is already in the user's language.
#pragma once

#include <stdexcept>
#include <string>

namespace ravik_core {

class UserError : public std::runtime_error {
 public:
  explicit UserError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace ravik_core
