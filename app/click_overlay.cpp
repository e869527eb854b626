#include "app/click_overlay.h"

#include <cairo.h>

#include <exception>
#include <numbers>
#include <vector>

#include "app/aid_geometry.h"
#include "app/native_handle.h"
#include "app/ui/paint.h"
#include "platform/pointer.h"
#include "tk/command.h"

namespace tq_ravik {
ClickOverlay::ClickOverlay(ui::Widget& master, platform::ScreenRect desktop)
    : ui::Toplevel(master, {.fg_color = KEY, .stem = "clicks"}), desktop_(desktop) {
  interp().call("wm", "overrideredirect", path(), 1);
  interp().call("wm", "attributes", path(), "-topmost", 1);
  interp().call("wm", "geometry", path(),
                geometry_text(desktop.w, desktop.h, desktop.x, desktop.y));
  try {
    interp().call("wm", "attributes", path(), "-transparentcolor", KEY);
  } catch (const tk::TclError&) {
    // Only Tk on Windows knows this attribute; elsewhere the window is shaped instead.
  }
  canvas_ = tk::Window(interp(), "canvas", path(), "c",
                       {"-background", KEY, "-highlightthickness", 0, "-borderwidth", 0});
  canvas_.pack({"-fill", "both", "-expand", 1});
  interp().update_idletasks();
  canvas_handle_ = native_handle(interp(), canvas_.path());
  update_shown();
  platform::click_through(native_handle(interp(), path()));
  poll();
}

// Re-armed on the window's timers, which stop when the window is destroyed.
void ClickOverlay::poll() {
  try {
    poll_buttons();
  } catch (const std::exception&) {
    // A failed reading skips this poll only.
  }
  timers().after(POLL_MS, [this] { poll(); });
}

// A ring for every button that went down since the last poll; yellow for the logical primary
// button, which is the right one when the user swapped them.
void ClickOverlay::poll_buttons() {
  platform::PointerState pointer = platform::read_pointer();
  const bool down[2] = {pointer.left_down, pointer.right_down};
  for (int kind = 1; kind <= 2; ++kind) {
    if (down[kind - 1] && !down_at_last_poll_[kind - 1]) {
      bool primary = (kind == 1) != pointer.buttons_swapped;
      ring(pointer.x - desktop_.x, pointer.y - desktop_.y,
           primary ? PRIMARY_COLOR : SECONDARY_COLOR);
    }
    down_at_last_poll_[kind - 1] = down[kind - 1];
  }
}

// One press shows one ring at a time, without a gap: each step's timer takes its ring away and
// draws the next step's in the same callback, so the canvas and the window's shape go from one
// ring straight to the next. Two timers (one taking away, one drawing) could fire in separate
// turns of the event loop on a busy machine, and a picture of the screen (a frame of the
// recording) taken between them would show no ring.
void ClickOverlay::ring(int x, int y, const std::string& color, int step) {
  RingStep size = ring_step(step, toolkit().scale());
  const int radius = size.radius;
  const tk::Photo& picture = ring_picture(color, radius, size.width);
  std::string item = canvas_.command({"create", "image", x, y, "-anchor", "center", "-image",
                                      picture.name(), "-tags",
                                      tk::script({"ring", color, "r" + std::to_string(radius),
                                                  "w" + std::to_string(size.width)})});
  // Where the window cannot show the transparent colour, it shows this band: a pixel wider
  // on each side than the ring, and well inside the picture's opaque band (two pixels wider
  // still), so no half-transparent pixel of the picture is ever shown.
  drawn_[item] =
      platform::OvalOutline{x - radius, y - radius, x + radius, y + radius, size.width + 2};
  update_shown();
  timers().after(RING_STEP_MS, [this, x, y, color, step, item] {
    canvas_.command({"delete", item});
    drawn_.erase(item);
    if (step < RING_STEPS - 1)
      ring(x, y, color, step + 1);
    else
      update_shown();
  });
}

// The ring is painted smooth and laid on a slightly wider band of its own colour, darkened:
// the window can only show opaque pixels (a transparent colour or a shape, no alpha), so the
// smooth edge fades into that band instead of into the transparent colour.
const tk::Photo& ClickOverlay::ring_picture(const std::string& color, int radius, int width) {
  const std::string key = color + " " + std::to_string(radius) + " " + std::to_string(width);
  auto found = pictures_.find(key);
  if (found != pictures_.end()) return *found->second;
  const int side = 2 * (radius + width) + 8;
  ui::Painter painter(side, side);
  cairo_t* cr = painter.cr();
  const double middle = side / 2.0;
  painter.set_color(ui::parse_color(ui::mix_colors(color, "#000000", 0.35)));
  cairo_set_line_width(cr, width + 6);
  cairo_arc(cr, middle, middle, radius, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  painter.set_color(ui::parse_color(color));
  cairo_set_line_width(cr, width);
  cairo_arc(cr, middle, middle, radius, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  auto photo = std::make_unique<tk::Photo>(interp(), painter.pixels());
  return *pictures_.emplace(key, std::move(photo)).first->second;
}

void ClickOverlay::update_shown() {
  std::vector<platform::OvalOutline> outlines;
  for (const auto& [item, outline] : drawn_) outlines.push_back(outline);
  platform::show_only_outlines(canvas_handle_, outlines);
}

}  // namespace tq_ravik
