/*
 * Formats errno values as short codes; ENOENT gives "Errno 2".
 */
#include "platform/error_code.h"

#include <cerrno>

namespace platform {

std::string system_code(int value) {
  return "Errno " + std::to_string(value);
}

std::string missing_file_code() {
  return system_code(ENOENT);
}

}  // namespace platform
