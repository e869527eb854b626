// Xlib has one error handler per process, and its default one ends the process. The program's
// own connections expect errors (a shortcut another program holds, a window that vanished
// while it was read): those must stay with the connection that caused them, whatever other
// threads do with the X server at the same moment.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) clash with GoogleTest's names, so it comes second.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/screens.h"

namespace {

using namespace std::chrono_literals;

// Runs the hotkey listener once, until it has tried to take both shortcuts.
void listen_once() {
  platform::HotkeyListener listener;
  std::thread thread([&] { listener.run([](platform::Hotkey) {}); });
  bool listening = listener.wait_until_listening(20s);
  listener.stop();
  thread.join();
  if (!listening) std::exit(3);
}

// While the window thread lists monitors and windows and the recorder looks a window up, the
// hotkey thread opens its connection and is refused Ctrl+Shift+R, which another program holds:
// the refusal is an X error. Then the hotkey thread starts once more and is refused again.
void shortcut_refused_while_the_desktop_is_read() {
  // The other program's connection is a plain one: the program's own first connection, which
  // sets up the error handling, is the hotkey thread's.
  std::unique_ptr<Display, int (*)(Display*)> other(XOpenDisplay(nullptr), XCloseDisplay);
  if (!other) std::exit(4);
  KeyCode r = XKeysymToKeycode(other.get(), XK_r);
  XGrabKey(other.get(), r, ControlMask | ShiftMask, DefaultRootWindow(other.get()), False,
           GrabModeAsync, GrabModeAsync);
  XSync(other.get(), False);

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  // RandR, which lists the monitors, is used by one thread at a time, as in the program.
  std::vector<std::function<void()>> jobs{
      [] { platform::enumerate_monitors(); }, [] { platform::enumerate_windows(); },
      [] { platform::enumerate_windows(); }, [] { platform::find_window_id("no such window"); }};
  std::vector<std::thread> readers;
  for (const auto& job : jobs) {
    readers.emplace_back([&stop, &reads, job] {
      while (!stop) {
        job();
        ++reads;
      }
    });
  }
  while (reads < 16) std::this_thread::sleep_for(1ms);
  listen_once();
  stop = true;
  for (std::thread& reader : readers) reader.join();
  listen_once();
}

// Each run is a process of its own: the process-wide handler is set up once per process, at
// the first connection, and that first moment is what is under test.
TEST(XErrors, HotkeyErrorsWhileOtherThreadsReadTheDesktopDoNotEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int run = 0; run < 8; ++run) {
    EXPECT_EXIT(
        {
          shortcut_refused_while_the_desktop_is_read();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "run " << run;
  }
}

}  // namespace
