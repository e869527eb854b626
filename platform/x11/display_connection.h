// The one way the X11 services talk to the X server, and the one owner of Xlib's error handler.
//
// Xlib keeps a single error handler per process, and its default one ends the process. Ours is
// installed once, when the first connection opens, and is never swapped or put back: it keeps
// each error of one of our connections in that connection's own slot, where the code that sent
// the request reads it with sync(), and hands every other connection's errors (Tk's) to the
// handler that was there before. So an expected error (a shortcut another program holds, a
// window that vanished while it was read) stays with the connection and the call that caused
// it, whatever other threads do with the X server at the same moment. No file calls
// XOpenDisplay or XSetErrorHandler itself.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

namespace platform::x11 {

// A connection of its own, for one thread at a time: a service call that opens and closes it,
// or a thread that keeps it (the hotkey thread).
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
