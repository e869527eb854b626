#include "platform/x11/display_connection.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace platform::x11 {
namespace {

struct Trapped {
  Display* display;
  int first_error;
};

std::mutex trap_mutex;
std::vector<Trapped> trapped;  // guarded by trap_mutex
std::atomic<XErrorHandler> previous_handler{nullptr};
std::once_flag handler_installed;

// Records an error of one of our connections; any other connection's error goes on to the
// handler installed before ours (Tk's, which in turn may hand it to Xlib's default).
int on_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(trap_mutex);
    auto it = std::find_if(trapped.begin(), trapped.end(),
                           [display](const Trapped& t) { return t.display == display; });
    if (it != trapped.end()) {
      if (it->first_error == Success) it->first_error = event->error_code;
      return 0;
    }
  }
  XErrorHandler previous = previous_handler.load();
  return previous ? previous(display, event) : 0;
}

void install_handler() {
  std::call_once(handler_installed, [] { previous_handler = XSetErrorHandler(on_x_error); });
}

}  // namespace

DisplayConnection::DisplayConnection() {
  install_handler();
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  std::lock_guard lock(trap_mutex);
  trapped.push_back({display_, Success});
}

DisplayConnection::~DisplayConnection() {
  if (!display_) return;
  // Errors of requests still on the way arrive while we listen; closing then sends nothing new.
  XSync(display_, False);
  {
    std::lock_guard lock(trap_mutex);
    std::erase_if(trapped, [this](const Trapped& t) { return t.display == display_; });
  }
  XCloseDisplay(display_);
}

int DisplayConnection::sync() {
  if (!display_) return BadImplementation;
  XSync(display_, False);
  std::lock_guard lock(trap_mutex);
  for (Trapped& t : trapped) {
    if (t.display != display_) continue;
    int code = t.first_error;
    t.first_error = Success;
    return code;
  }
  return Success;
}

SharedDisplay::SharedDisplay() {
  static std::mutex mutex;
  lock_ = std::unique_lock(mutex);
}

DisplayConnection& SharedDisplay::connection() {
  static DisplayConnection shared;
  return shared;
}

}  // namespace platform::x11
