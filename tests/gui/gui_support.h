// Helpers for tests that drive real Tk windows in the virtual desktop.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/tk/interp.h"

namespace gui_test {

// Runs the event loop until `done` holds or `timeout` passes; tells whether it held.
inline bool pump_until(tq_ravik::tk::Interp& tk, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!tk.do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs the event loop for a while, for checks that something does NOT happen.
inline void pump_for(tq_ravik::tk::Interp& tk, std::chrono::milliseconds duration) {
  pump_until(
      tk, [] { return false; }, duration);
}

}  // namespace gui_test
