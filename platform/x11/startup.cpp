/*
 * Copies the command-line words into strings and sets environment variables; the model id is
 * ignored.
 */
#include "platform/startup.h"

#include <stdlib.h>

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> words;
  // Starts past argv[0], so argc 1 gives an empty list.
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return words;
}

void set_app_user_model_id(const std::string&) {}

void set_env_var(const std::string& name, const std::string& value) {
  // The 1 replaces a value already set.
  setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace platform
