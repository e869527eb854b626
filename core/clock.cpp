/*
 * Reads the steady clock as seconds in a double; its zero point is arbitrary.
 */
#include "core/clock.h"

#include <chrono>

namespace ravik_core {

double clock_now() {
  using seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace ravik_core
