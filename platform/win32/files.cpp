#include "platform/files.h"

#include "platform/win32/wide.h"

namespace platform {

std::string delete_file(const std::string& path) {
  if (DeleteFileW(win32::widen(path).c_str())) return std::string();
  return win32::error_text(GetLastError(), path);
}

bool windows_paths() {
  return true;
}

}  // namespace platform
