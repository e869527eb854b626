// Helpers for tests that drive real Tk windows in the virtual desktop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x_input.h"
#include "tk/interp.h"

namespace gui_test {

// The errors of Tk callbacks (which the program only reports) collected while this lives.
class CallbackErrors {
 public:
  CallbackErrors() {
    tq_ravik::tk::set_callback_error_handler(
        [this](const std::string& message) { messages_.push_back(message); });
  }
  ~CallbackErrors() { tq_ravik::tk::set_callback_error_handler(nullptr); }
  CallbackErrors(const CallbackErrors&) = delete;
  CallbackErrors& operator=(const CallbackErrors&) = delete;

  bool empty() const { return messages_.empty(); }
  std::size_t size() const { return messages_.size(); }
  const std::string& operator[](std::size_t i) const { return messages_.at(i); }

  // A test failure naming the first error, when there was one.
  void expect_none() const { EXPECT_TRUE(messages_.empty()) << messages_.front(); }

 private:
  std::vector<std::string> messages_;
};

// A Tk of the test's own with its main window withdrawn, real pointer and keyboard input
// through the X server, and every callback error failing the test.
class TkDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { tk_.call("wm", "withdraw", "."); }
  void TearDown() override {
    // A test that failed half-way may have left a button pressed for the next one.
    for (int button : {1, 3}) input_.button_up(button);
    errors_.expect_none();
  }

  tq_ravik::tk::Interp tk_;
  ravik_test::XInput input_;
  CallbackErrors errors_;
};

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
