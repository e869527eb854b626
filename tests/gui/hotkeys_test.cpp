// The global shortcuts with real key presses through the X server: what reaches the main
// window's queue, and what happens when another program already holds a shortcut.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) clash with GoogleTest's names, so it comes second.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "app/hotkeys.h"

#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tests/support/shortcut_grabs.h"
#include "tests/support/x_input.h"

namespace {

using namespace std::chrono_literals;

// The shortcut a queue item stands for: "toggle", "pause", or "other" for anything else.
std::string kind_of(const tq_ravik::QueueMessage& message) {
  if (std::holds_alternative<tq_ravik::message::Toggle>(message)) return "toggle";
  if (std::holds_alternative<tq_ravik::message::Pause>(message)) return "pause";
  return "other";
}

class HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hotkeys_.start();
    ASSERT_TRUE(hotkeys_.wait_until_listening(10s));
  }

  void TearDown() override {
    input_.set_lock("Caps_Lock", false);
    input_.set_lock("Num_Lock", false);
  }

  // Everything the shortcuts put into the queue up to and including the next "pause". Tests
  // end their input with Ctrl+Shift+P: the thread handles presses in order, so once that
  // "pause" is there nothing sent earlier is still on its way.
  std::vector<std::string> kinds_until_pause() {
    std::vector<std::string> kinds;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto message = queue_.get_nowait()) {
        kinds.push_back(kind_of(*message));
        if (kinds.back() == "pause") return kinds;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    ADD_FAILURE() << "no \"pause\" arrived";
    return kinds;
  }

  tq_ravik::MessageQueue queue_;
  tq_ravik::Hotkeys hotkeys_{queue_};
  ravik_test::XInput input_;
};

using Kinds = std::vector<std::string>;

TEST_F(HotkeysTest, CtrlShiftRPutsOneToggle) {
  input_.key("ctrl+shift+r");
  input_.key("ctrl+shift+p");
  EXPECT_EQ(kinds_until_pause(), (Kinds{"toggle", "pause"}));
}

TEST_F(HotkeysTest, HeldKeyWithRepeatsPutsOneToggle) {
  input_.hold_with_repeat("ctrl+shift+r", 500);
  input_.key("ctrl+shift+p");
  EXPECT_EQ(kinds_until_pause(), (Kinds{"toggle", "pause"}));
}

TEST_F(HotkeysTest, HeldPauseKeyPutsOnePause) {
  input_.hold_with_repeat("ctrl+shift+p", 500);
  EXPECT_EQ(kinds_until_pause(), (Kinds{"pause"}));
  input_.key("ctrl+shift+r");
  input_.key("ctrl+shift+p");
  EXPECT_EQ(kinds_until_pause(), (Kinds{"toggle", "pause"}));
}

TEST_F(HotkeysTest, EveryPressCountsInOrder) {
  input_.key("ctrl+shift+r");
  input_.key("ctrl+shift+r");
  input_.key("ctrl+shift+p");
  EXPECT_EQ(kinds_until_pause(), (Kinds{"toggle", "toggle", "pause"}));
}

TEST_F(HotkeysTest, LockKeysDoNotGetInTheWay) {
  struct Case {
    bool caps;
    bool num;
  };
  for (Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
    input_.set_lock("Caps_Lock", c.caps);
    input_.set_lock("Num_Lock", c.num);
    ASSERT_EQ(input_.lock_on("Caps_Lock"), c.caps);
    input_.key("ctrl+shift+r");
    input_.key("ctrl+shift+p");
    EXPECT_EQ(kinds_until_pause(), (Kinds{"toggle", "pause"}))
        << "caps " << c.caps << ", num " << c.num;
  }
}

TEST_F(HotkeysTest, OtherKeysPutNothing) {
  for (const char* keys : {"r", "shift+r", "ctrl+r", "ctrl+shift+t", "ctrl+alt+shift+r", "p",
                           "ctrl+p", "alt+shift+p"}) {
    input_.key(keys);
  }
  input_.key("ctrl+shift+p");
  EXPECT_EQ(kinds_until_pause(), (Kinds{"pause"}));
}

// Another program that grabbed Ctrl+Shift+R first keeps it; Ctrl+Shift+P works all the same.
TEST(HotkeysTaken, ShortcutHeldElsewhereStaysThereAndTheOtherWorks) {
  ravik_test::XInput other;
  Display* display = other.display();
  Window root = DefaultRootWindow(display);
  KeyCode r = XKeysymToKeycode(display, XK_r);
  XGrabKey(display, r, ControlMask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
  other.sync();

  tq_ravik::MessageQueue queue;
  {
    tq_ravik::Hotkeys hotkeys(queue);
    hotkeys.start();
    ASSERT_TRUE(hotkeys.wait_until_listening(10s));

    ravik_test::XInput input;
    input.key("ctrl+shift+r");
    input.key("ctrl+shift+p");
    auto deadline = std::chrono::steady_clock::now() + 20s;
    std::vector<std::string> kinds;
    while (kinds.empty() && std::chrono::steady_clock::now() < deadline) {
      if (auto message = queue.get_nowait()) kinds.push_back(kind_of(*message));
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(kinds, (Kinds{"pause"}));

    // The grabbing program got its press.
    bool got_press = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == KeyPress && event.xkey.keycode == r) got_press = true;
    }
    EXPECT_TRUE(got_press);
  }
  XUngrabKey(display, r, ControlMask | ShiftMask, root);
  other.sync();
}

// Once the thread is gone the shortcuts are free again for other programs.
TEST(HotkeysReleased, ShortcutsAreGivenBackAtTheEnd) {
  tq_ravik::MessageQueue queue;
  {
    tq_ravik::Hotkeys hotkeys(queue);
    hotkeys.start();
    ASSERT_TRUE(hotkeys.wait_until_listening(10s));
  }
  EXPECT_EQ(ravik_test::refused_shortcuts(), 0);
}

}  // namespace
