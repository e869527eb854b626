// The main window takes the global shortcuts when it opens and holds them as long as it lives.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include <chrono>
#include <filesystem>

#include "app/app.h"
#include "app/hotkeys.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x_input.h"

namespace {

using namespace std::chrono_literals;

int refusals = 0;

// How many of Ctrl+Shift+R and Ctrl+Shift+P another program is refused when it grabs them;
// what it gets, it gives back at once.
int refused_shortcuts() {
  ravik_test::XInput other;
  Display* display = other.display();
  Window root = DefaultRootWindow(display);
  refusals = 0;
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* event) -> int {
    if (event->error_code == BadAccess) ++refusals;
    return 0;
  });
  for (KeySym sym : {XK_r, XK_p}) {
    XGrabKey(display, XKeysymToKeycode(display, sym), ControlMask | ShiftMask, root, False,
             GrabModeAsync, GrabModeAsync);
    other.sync();
  }
  XSetErrorHandler(previous);
  XUngrabKey(display, AnyKey, AnyModifier, root);
  other.sync();
  return refusals;
}

TEST(MainWindowHotkeys, TakenAtStartAndGivenBackWhenTheWindowGoes) {
  ravik_test::TempFolder folder;
  ravik_test::ScopedEnv config("XDG_CONFIG_HOME", folder.file("config"));
  ravik_test::ScopedEnv home("HOME", folder.path().string());
  {
    tq_ravik::App app;
    ASSERT_NE(app.hk(), nullptr);
    ASSERT_TRUE(app.hk()->wait_until_listening(20s));
    EXPECT_EQ(refused_shortcuts(), 2) << "the main window holds both shortcuts";
  }
  EXPECT_EQ(refused_shortcuts(), 0);
}

}  // namespace
