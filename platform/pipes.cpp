// The OS-independent part of the pipe ends; reading and writing are per OS.
#include <algorithm>

#include "platform/process.h"

namespace platform {

std::string PipeReader::read_to_end(std::size_t keep_bytes) {
  std::string kept;
  char buffer[65536];
  for (;;) {
    std::size_t n = read(buffer, sizeof buffer);
    if (n == 0) break;
    kept.append(buffer, n);
    // Trim only once the surplus is large, so a flood costs amortised constant time per byte.
    if (kept.size() > keep_bytes &&
        kept.size() - keep_bytes >= std::max<std::size_t>(keep_bytes, 65536))
      kept.erase(0, kept.size() - keep_bytes);
  }
  if (kept.size() > keep_bytes) kept.erase(0, kept.size() - keep_bytes);
  return kept;
}

}  // namespace platform
