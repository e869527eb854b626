#include "app/click_overlay.h"

#include <exception>
#include <vector>

#include "app/aid_geometry.h"
#include "app/native_handle.h"
#include "platform/pointer.h"

namespace tq_ravik {
ClickOverlay::ClickOverlay(tk::Interp& tk, std::string_view root, platform::ScreenRect desktop)
    : tk_(tk), ox_(desktop.x), oy_(desktop.y) {
  win_ = tk::Window(tk_, "toplevel", root, "clicks", {"-background", KEY});
  win_.wm({"overrideredirect", 1});
  win_.wm({"attributes", "-topmost", 1});
  win_.wm({"geometry", geometry_text(desktop.w, desktop.h, desktop.x, desktop.y)});
  try {
    win_.wm({"attributes", "-transparentcolor", KEY});
  } catch (const tk::TclError&) {
    // Only Tk on Windows knows this attribute; elsewhere the window is shaped instead.
  }
  c_ = tk::Window(tk_, "canvas", win_.path(), "c",
                  {"-background", KEY, "-highlightthickness", 0, "-borderwidth", 0});
  c_.pack({"-fill", "both", "-expand", 1});
  tk_.update_idletasks();
  canvas_handle_ = native_handle(tk_, c_.path());
  update_shown();
  platform::click_through(native_handle(tk_, win_.path()));
  alive_ = true;
  poll();
}

ClickOverlay::~ClickOverlay() {
  close();
}

void ClickOverlay::close() {
  alive_ = false;
  timers_.cancel_all();
  drawn_.clear();
  try {
    win_.destroy();
  } catch (...) {
    // The window may already be gone.
  }
}

void ClickOverlay::poll() {
  if (!alive_) return;
  try {
    poll_buttons();
  } catch (const std::exception&) {
    // A failed reading skips this poll only.
  }
  timers_.after(POLL_MS, [this] { poll(); });
}

// A ring for every button that went down since the last poll; yellow for the logical primary
// button, which is the right one when the user swapped them.
void ClickOverlay::poll_buttons() {
  platform::PointerState pointer = platform::read_pointer();
  const bool down[2] = {pointer.left_down, pointer.right_down};
  for (int kind = 1; kind <= 2; ++kind) {
    if (down[kind - 1] && !prev_[kind - 1]) {
      bool primary = (kind == 1) != pointer.buttons_swapped;
      ring(pointer.x - ox_, pointer.y - oy_, primary ? PRIMARY_COLOR : SECONDARY_COLOR);
    }
    prev_[kind - 1] = down[kind - 1];
  }
}

// Each step is deleted by a timer set just before the next step's, with the same delay, so
// one press shows one ring at a time.
void ClickOverlay::ring(int x, int y, const std::string& color, int step) {
  if (!alive_) return;
  RingStep size = ring_step(step);
  int r = size.radius;
  std::string item = c_.command({"create", "oval", x - r, y - r, x + r, y + r, "-outline", color,
                                 "-width", size.width, "-fill", ""});
  drawn_[item] = platform::OvalOutline{x - r, y - r, x + r, y + r, size.width};
  update_shown();
  timers_.after(RING_STEP_MS, [this, item] {
    if (!alive_) return;
    c_.command({"delete", item});
    drawn_.erase(item);
    update_shown();
  });
  if (step < RING_STEPS - 1) {
    timers_.after(RING_STEP_MS, [this, x, y, color, step] { ring(x, y, color, step + 1); });
  }
}

void ClickOverlay::update_shown() {
  std::vector<platform::OvalOutline> outlines;
  for (const auto& [item, outline] : drawn_) outlines.push_back(outline);
  platform::show_only_outlines(canvas_handle_, outlines);
}

}  // namespace tq_ravik
