/*
 * Changes the test process's own environment: a value replaces the old one, nullopt removes the
 * variable, failure throws.
 */
#include <stdlib.h>

#include <stdexcept>

#include "tests/support/temp_folder.h"

namespace ravik_test {

void set_env_var(const std::string& name, const std::optional<std::string>& value) {
  int status = value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  if (status != 0) throw std::runtime_error("cannot change environment variable " + name);
}

}  // namespace ravik_test
