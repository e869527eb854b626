#include "platform/background.h"

#include <atomic>
#include <thread>
#include <utility>

namespace platform {
namespace {

std::atomic<std::size_t> running{0};

}  // namespace

void in_background(std::function<void()> work) {
  // Counted before the thread exists, so a caller that asks right after this returns sees it.
  ++running;
  try {
    std::thread([work = std::move(work)] {
      try {
        work();
      } catch (...) {
        // A hand-off that fails does nothing; there is nobody to tell.
      }
      --running;
    }).detach();
  } catch (...) {
    // No thread to be had: the work is not done.
    --running;
  }
}

std::size_t background_work_running() {
  return running.load();
}

}  // namespace platform
