#include "platform/background.h"

#include <thread>
#include <utility>

namespace platform {

void in_background(std::function<void()> work) {
  try {
    std::thread([work = std::move(work)] {
      try {
        work();
      } catch (...) {
        // A hand-off that fails does nothing; there is nobody to tell.
      }
    }).detach();
  } catch (...) {
    // No thread to be had: the work is not done.
  }
}

}  // namespace platform
