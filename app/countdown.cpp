#include "app/countdown.h"

#include <utility>

#include "app/aid_geometry.h"
#include "app/native_handle.h"
#include "app/palette.h"
#include "tk/interp.h"

namespace tq_ravik {

namespace {

// Units: the space around the digit and the plate's corners.
constexpr int PAD_X = 20;
constexpr int PAD_Y = 10;
constexpr int CORNER_RADIUS = 16;

}  // namespace

// The label is three characters wide whatever it shows, so the window keeps its size from
// digit to digit. The digit's size is in points, which follow the display scale through Tk's
// scaling.
Countdown::Countdown(ui::Widget& master, platform::ScreenRect near, std::function<void()> done,
                     int from)
    : ui::Toplevel(master, {.fg_color = std::string(PANEL), .stem = "countdown"}),
      done_(std::move(done)) {
  interp().call("wm", "overrideredirect", path(), 1);
  interp().call("wm", "attributes", path(), "-topmost", 1);
  digit_label_ = tk::Window(interp(), "label", path(), "digit",
                            {"-text", "", "-foreground", "white", "-background", PANEL, "-font",
                             tk::script({"Segoe UI", 64, "bold"}), "-width", 3});
  digit_label_.pack({"-padx", px(PAD_X), "-pady", px(PAD_Y)});
  update_idletasks();
  CountdownPosition at =
      countdown_position(near.x, near.y, near.w, near.h, req_width(), req_height());
  interp().call("wm", "geometry", path(), position_text(at.x, at.y));
  update_idletasks();
  platform::round_corners(native_handle(interp(), path()), req_width(), req_height(),
                          px(CORNER_RADIUS));
  show(from);
}

// The callback is taken before the window goes: destroy may free the countdown at once.
void Countdown::show(int digit) {
  if (digit == 0) {
    std::function<void()> done = std::move(done_);
    destroy();
    if (done) done();
    return;
  }
  digit_label_.configure({"-text", digit});
  timers().after(STEP_MS, [this, digit] { show(digit - 1); });
}

}  // namespace tq_ravik
