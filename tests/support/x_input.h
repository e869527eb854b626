// Real keyboard and mouse input for the desktop tests: events go through the X server's XTest
// extension on a connection of the test's own, exactly as a user's would.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace platform::x11 {
class DisplayConnection;
}

namespace ravik_test {

class XInput {
 public:
  // Opens DISPLAY, through the program's own owner of X connections, so that its errors are
  // its own; throws std::runtime_error without a display.
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  _XDisplay* display() const;

  // "ctrl+shift+r": presses the keys in order and releases them in reverse, like xdotool.
  void key(const std::string& combination);
  // Presses the keys of a combination and leaves them down; key_up releases them in reverse.
  void key_down(const std::string& combination);
  void key_up(const std::string& combination);
  // Holds the keys of a combination down for `hold_ms` with the keyboard's auto-repeat set
  // to start after 50 ms and repeat every 20 ms, so a held key sends a stream of repeats.
  void hold_with_repeat(const std::string& combination, int hold_ms);
  // Whether Caps Lock ("Caps_Lock") or Num Lock ("Num_Lock") is on.
  bool lock_on(const std::string& lock_name);
  void set_lock(const std::string& lock_name, bool on);

  // Mouse: physical buttons 1 (left), 2 (middle), 3 (right).
  void move(int x, int y);
  void button_down(int button);
  void button_up(int button);
  void click(int button);
  // Moves in steps from the current position, so that every step makes a motion event.
  void drag(int button, int x0, int y0, int x1, int y1, int steps = 8);

  // Sets the pointer mapping; {3, 2, 1} swaps the left and right buttons.
  void set_pointer_mapping(const std::vector<unsigned char>& map);

  // The window that has the keyboard focus (an X window id).
  unsigned long focus_window();

  // Whether the server shows the window (by id) on the screen; false for unknown windows.
  bool viewable(unsigned long window);

  // Waits until the server has handled every request sent so far; throws std::runtime_error
  // when one of them failed.
  void sync();
  // The same for requests that may fail: the error code of the first failed one since the
  // last sync, or 0 (Success).
  int sync_and_take_error();

 private:
  std::vector<unsigned> keycodes(const std::string& combination);
  std::unique_ptr<platform::x11::DisplayConnection> connection_;
  _XDisplay* display_ = nullptr;
};

}  // namespace ravik_test
