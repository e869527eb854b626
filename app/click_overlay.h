// Click rings: a window over the whole virtual desktop that is transparent except where it
// draws, lets every click through, and draws a short animation of growing rings where a mouse
// button goes down, yellow for the primary button and blue for the other. It polls the button
// states; it installs no hook and receives no mouse events.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/palette.h"
#include "platform/desktop_window.h"
#include "tk/interp.h"
#include "tk/photo.h"
#include "tk/timers.h"
#include "tk/window.h"

namespace tq_ravik {

class ClickOverlay {
 public:
  // The colour shown as fully transparent; the background of the window and its canvas.
  static constexpr const char* KEY = "#010203";
  static constexpr const char* PRIMARY_COLOR = YELLOW.data();
  static constexpr const char* SECONDARY_COLOR = SKY.data();
  static constexpr int POLL_MS = 15;

  // Builds and shows the overlay as a top-level window of `root` over `desktop`, and polls at
  // once. `scale`: the display's scale factor, which the rings' sizes follow.
  ClickOverlay(tk::Interp& tk, std::string_view root,
               platform::ScreenRect desktop = platform::virtual_screen(), double scale = 1.0);
  ~ClickOverlay();
  ClickOverlay(const ClickOverlay&) = delete;
  ClickOverlay& operator=(const ClickOverlay&) = delete;

  // Ends the overlay: its window goes and every pending timer does nothing. May be called
  // more than once.
  void close();

  bool alive() const { return alive_; }
  const std::string& window() const { return win_.path(); }
  const std::string& canvas() const { return c_.path(); }

  // Internal steps, public for tests: one poll of the buttons (re-arms itself), and one step
  // of a ring at canvas position (x, y).
  void poll();
  void ring(int x, int y, const std::string& color, int step = 0);

 private:
  // Tells the desktop which pixels the window shows, where it cannot use the transparent
  // colour.
  void update_shown();
  void poll_buttons();
  // The picture of one ring step in one colour, painted once and kept.
  const tk::Photo& ring_picture(const std::string& color, int radius, int width);

  tk::Interp& tk_;
  int ox_;
  int oy_;
  double scale_;
  bool alive_ = false;
  bool prev_[2] = {false, false};  // button kinds 1 (left) and 2 (right) down at the last poll
  std::map<std::string, platform::OvalOutline> drawn_;  // ring items on the canvas
  std::map<std::string, std::unique_ptr<tk::Photo>> pictures_;
  platform::NativeHandle canvas_handle_ = 0;
  tk::Window win_;
  tk::Window c_;
  tk::Timers timers_;
};

}  // namespace tq_ravik
