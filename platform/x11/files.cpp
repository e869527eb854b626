#include "platform/files.h"

#include <errno.h>
#include <unistd.h>

#include "platform/x11/errno_text.h"

namespace platform {

std::string delete_file(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return std::string();
  return x11::errno_text(errno, path);
}

bool windows_paths() {
  return false;
}

}  // namespace platform
