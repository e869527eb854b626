// The system-wide shortcuts through RegisterHotKey, pressed with SendInput as a keyboard
// would.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/hotkeys.h"
#include "tests/support/key_presses.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Presses and releases Ctrl+Shift+key.
void press_ctrl_shift(WORD key) {
  ravik_test::press_key_combination({VK_CONTROL, VK_SHIFT, key});
}

// A listener running on its own thread, stopped and joined when the object goes.
class RunningListener {
 public:
  RunningListener() {
    thread_ = std::thread([this] {
      listener_.run([this](platform::Hotkey key) {
        if (key == platform::Hotkey::toggle) ++toggles_;
        if (key == platform::Hotkey::pause) ++pauses_;
      });
    });
    EXPECT_TRUE(listener_.wait_until_listening(20s));
  }
  ~RunningListener() {
    listener_.stop();
    thread_.join();
  }
  platform::HotkeyListener listener_;
  std::atomic<int> toggles_{0};
  std::atomic<int> pauses_{0};

 private:
  std::thread thread_;
};

TEST(WindowsHotkeys, PressesReachTheListener) {
  RunningListener running;
  EXPECT_TRUE(running.listener_.holds(platform::Hotkey::toggle));
  EXPECT_TRUE(running.listener_.holds(platform::Hotkey::pause));
  press_ctrl_shift('R');
  EXPECT_TRUE(ravik_test::wait_until([&] { return running.toggles_ == 1; }));
  press_ctrl_shift('P');
  EXPECT_TRUE(ravik_test::wait_until([&] { return running.pauses_ == 1; }));
  EXPECT_EQ(running.toggles_, 1);
}

TEST(WindowsHotkeys, ShortcutHeldElsewhereStaysThere) {
  // This thread takes Ctrl+Shift+R first, as another program would.
  ASSERT_TRUE(RegisterHotKey(nullptr, 99, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'R'));
  {
    RunningListener running;
    EXPECT_FALSE(running.listener_.holds(platform::Hotkey::toggle));
    EXPECT_TRUE(running.listener_.holds(platform::Hotkey::pause));
  }
  UnregisterHotKey(nullptr, 99);
  // Given back, the shortcut can be taken again.
  RunningListener again;
  EXPECT_TRUE(again.listener_.holds(platform::Hotkey::toggle));
}

}  // namespace
