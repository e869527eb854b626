#include "tests/support/shortcut_grabs.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "tests/support/x_input.h"

namespace ravik_test {

// The server refuses a passive grab that another client holds with BadAccess.
int refused_shortcuts() {
  XInput other;
  Display* display = other.display();
  Window root = DefaultRootWindow(display);
  int refusals = 0;
  for (KeySym sym : {XK_r, XK_p}) {
    XGrabKey(display, XKeysymToKeycode(display, sym), ControlMask | ShiftMask, root, False,
             GrabModeAsync, GrabModeAsync);
    if (other.sync_and_take_error() == BadAccess) ++refusals;
  }
  XUngrabKey(display, AnyKey, AnyModifier, root);
  other.sync();
  return refusals;
}

}  // namespace ravik_test
