#include "platform/files.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace platform {

std::string delete_file(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return std::string();
  int code = errno;
  char buffer[256];
  return "[Errno " + std::to_string(code) + "] " + strerror_r(code, buffer, sizeof buffer) + ": '" +
         path + "'";
}

bool windows_paths() {
  return false;
}

}  // namespace platform
