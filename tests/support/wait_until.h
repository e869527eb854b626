// Polling a condition with a generous deadline, instead of fixed sleeps.
#pragma once

#include <chrono>
#include <thread>

namespace ravik_test {

template <typename Condition>
bool wait_until(Condition condition, double timeout_s = 20.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace ravik_test
