// The process's environment and its own executable.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The value of an environment variable in UTF-8, or nothing when it is unset.
std::optional<std::string> env_var(const std::string& name);

// Absolute path (UTF-8) of the running executable.
std::string executable_path();

}  // namespace platform
