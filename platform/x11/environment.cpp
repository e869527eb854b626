/*
 * Answers questions about the running process from getenv and the /proc link to its executable.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::optional<std::string> env_var(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable set to nothing returns an empty string, not nullopt.
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

}  // namespace platform
