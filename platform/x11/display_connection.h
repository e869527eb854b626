// An own connection to the X server for the X11 services. Xlib's error handler is one per
// process; ours catches the protocol errors of our own connections and hands every other
// connection's errors (Tk's) to the handler that was there before.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

namespace platform::x11 {

class DisplayConnection {
 public:
  // Opens the display named by DISPLAY; get() is null when that fails.
  DisplayConnection();
  ~DisplayConnection();
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  Display* get() const { return display_; }
  explicit operator bool() const { return display_ != nullptr; }

  // Waits until the server has handled every request sent so far; returns the error code of
  // the first one that failed since the last call, or Success.
  int sync();

 private:
  Display* display_ = nullptr;
};

// The connection that the window thread's desktop calls share, opened at first use, held
// locked for as long as the lease lives. get() is null when there is no display.
class SharedDisplay {
 public:
  SharedDisplay();
  Display* get() const { return connection().get(); }
  int sync() { return connection().sync(); }

 private:
  static DisplayConnection& connection();
  std::unique_lock<std::mutex> lock_;
};

}  // namespace platform::x11
