/*
 * Formats Windows error numbers as text; a missing file gives "WinError 2".
 */
#include "platform/error_code.h"

#include <windows.h>

namespace platform {

std::string system_code(int value) {
  return "WinError " + std::to_string(value);
}

std::string missing_file_code() {
  return system_code(ERROR_FILE_NOT_FOUND);
}

}  // namespace platform
