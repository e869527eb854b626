// The system-wide shortcuts through RegisterHotKey, pressed with SendInput as a keyboard
// would.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/hotkeys.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Presses and releases Ctrl+Shift+key.
void press_ctrl_shift(WORD key) {
  std::vector<INPUT> inputs;
  for (WORD vk : {WORD{VK_CONTROL}, WORD{VK_SHIFT}, key}) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    inputs.push_back(in);
  }
  for (WORD vk : {key, WORD{VK_SHIFT}, WORD{VK_CONTROL}}) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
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
