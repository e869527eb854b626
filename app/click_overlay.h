// Click rings: a window over the whole virtual desktop that is transparent except where it
// draws, lets every click through, and draws a short animation of growing rings where a mouse
// button goes down, yellow for the primary button and blue for the other. It polls the button
// states; it installs no hook and receives no mouse events.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/palette.h"
#include "app/ui/window.h"
#include "platform/desktop_window.h"
#include "tk/photo.h"
#include "tk/window.h"

namespace tq_ravik {

class ClickOverlay : public ui::Toplevel {
 public:
  // The colour shown as fully transparent; the background of the window and its canvas.
  static constexpr const char* KEY = "#010203";
  static constexpr const char* PRIMARY_COLOR = YELLOW.data();
  static constexpr const char* SECONDARY_COLOR = SKY.data();
  static constexpr int POLL_MS = 15;

  // Builds and shows the overlay as a top-level window of `master` (made with
  // master.emplace<ClickOverlay>) over `desktop`, and polls at once. The rings' sizes follow
  // the toolkit's scale.
  explicit ClickOverlay(ui::Widget& master,
                        platform::ScreenRect desktop = platform::virtual_screen());

  const std::string& canvas() const { return canvas_.path(); }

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

  platform::ScreenRect desktop_;
  // Buttons 1 (left) and 2 (right) down at the last poll.
  bool down_at_last_poll_[2] = {false, false};
  std::map<std::string, platform::OvalOutline> drawn_;  // ring items on the canvas
  std::map<std::string, std::unique_ptr<tk::Photo>> pictures_;
  platform::NativeHandle canvas_handle_ = 0;
  tk::Window canvas_;
};

}  // namespace tq_ravik
