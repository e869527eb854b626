/*
 * Builds the OS error texts; the two-argument form extends the first.
 */
#include "platform/x11/errno_text.h"

#include <string.h>

namespace platform::x11 {

std::string errno_text(int code) {
  char buffer[256];
  // This strerror_r returns the text, which need not lie in buffer.
  return "[Errno " + std::to_string(code) + "] " + strerror_r(code, buffer, sizeof buffer);
}

std::string errno_text(int code, const std::string& file) {
  return errno_text(code) + ": '" + file + "'";
}

}  // namespace platform::x11
