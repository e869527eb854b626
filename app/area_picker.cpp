#include "app/area_picker.h"

#include <cmath>
#include <utility>

#include "app/native_handle.h"
#include "app/palette.h"

namespace tq_ravik {
namespace {

constexpr const char* HINT = "Yazılacaq sahəni siçanla çəkin  ·  Esc — ləğv";
// Sizes at a display scale of 1: the hint's text (18 points at 96 DPI), where its middle
// lies below the desktop's top edge, the space around it, the plate's corners, and the
// outline of the dragged rectangle.
constexpr int HINT_FONT_PX = 24;
constexpr int HINT_MIDDLE_Y = 60;
constexpr int HINT_PAD_X = 20;
constexpr int HINT_PAD_Y = 10;
constexpr int HINT_RADIUS = 12;
constexpr int OUTLINE_WIDTH = 3;

}  // namespace

std::weak_ptr<AreaPicker> AreaPicker::open(tk::Interp& tk, std::string_view root, Done done,
                                           platform::ScreenRect desktop, double scale) {
  std::shared_ptr<AreaPicker> picker(new AreaPicker(tk, std::move(done), desktop, scale));
  picker->build(root, picker);
  picker->keep_alive_ = picker;
  return picker;
}

AreaPicker::AreaPicker(tk::Interp& tk, Done done, platform::ScreenRect desktop, double scale)
    : tk_(tk),
      done_(std::move(done)),
      ox_(desktop.x),
      oy_(desktop.y),
      desktop_(desktop),
      scale_(scale) {}

int AreaPicker::px(double size) const {
  return static_cast<int>(std::lround(size * scale_));
}

// Handlers hold the picker weakly: the only strong hold is its own, dropped when the window
// is destroyed, whoever destroys it.
void AreaPicker::build(std::string_view root, const std::weak_ptr<AreaPicker>& self) {
  win_ =
      tk::Window(tk_, "toplevel", root, "picker", {"-background", "black", "-cursor", "crosshair"});
  win_.wm({"overrideredirect", 1});
  win_.wm({"attributes", "-topmost", 1});
  win_.wm({"attributes", "-alpha", 0.35});
  win_.wm({"geometry", geometry_text(desktop_.w, desktop_.h, desktop_.x, desktop_.y)});

  c_ = tk::Window(tk_, "canvas", win_.path(), "c",
                  {"-background", "black", "-highlightthickness", 0, "-borderwidth", 0});
  c_.pack({"-fill", "both", "-expand", 1});

  auto on = [self](void (AreaPicker::*step)(int, int)) {
    return [self, step](const tk::Event& e) {
      if (auto picker = self.lock()) ((*picker).*step)(e.x, e.y);
    };
  };
  bindings_.emplace_back(tk_, c_.path(), "<ButtonPress-1>", on(&AreaPicker::down));
  bindings_.emplace_back(tk_, c_.path(), "<B1-Motion>", on(&AreaPicker::move));
  bindings_.emplace_back(tk_, c_.path(), "<ButtonRelease-1>", on(&AreaPicker::up));
  bindings_.emplace_back(tk_, win_.path(), "<Escape>", [self](const tk::Event&) {
    if (auto picker = self.lock()) picker->close(std::nullopt);
  });
  // The top-level's bindings also run for its canvas; only its own end counts.
  bindings_.emplace_back(tk_, win_.path(), "<Destroy>", [self](const tk::Event& e) {
    auto picker = self.lock();
    if (picker && e.widget == picker->win_.path()) picker->let_go();
  });
  focus();
  build_hint(self);
}

// On the veil itself (35 % opaque as a whole) white text would show at about 2.4:1 in front
// of a light desktop; on its own opaque plate it reads at the plate's full contrast.
void AreaPicker::build_hint(const std::weak_ptr<AreaPicker>& self) {
  hint_ = tk::Window(tk_, "toplevel", win_.path(), "hint", {"-background", PANEL});
  hint_.wm({"overrideredirect", 1});
  hint_.wm({"attributes", "-topmost", 1});
  hint_text_ = tk::Window(tk_, "label", hint_.path(), "text",
                          {"-text", HINT, "-foreground", "white", "-background", PANEL, "-font",
                           tk::script({"Segoe UI", -px(HINT_FONT_PX), "bold"}), "-borderwidth", 0});
  hint_text_.pack({"-padx", px(HINT_PAD_X), "-pady", px(HINT_PAD_Y)});
  tk_.update_idletasks();
  const int w = hint_.winfo_int("reqwidth"), h = hint_.winfo_int("reqheight");
  hint_.wm({"geometry", position_text(desktop_.x + floor_div(desktop_.w, 2) - floor_div(w, 2),
                                      desktop_.y + px(HINT_MIDDLE_Y) - floor_div(h, 2))});
  tk_.update_idletasks();
  tk_.call("raise", hint_.path());
  platform::round_corners(native_handle(tk_, hint_.path()), w, h, px(HINT_RADIUS));
  // A press on the plate grabs the pointer for the plate: the drag is handed to the picker in
  // the veil's own coordinates.
  auto on = [self](void (AreaPicker::*step)(int, int)) {
    return [self, step](const tk::Event& e) {
      if (auto picker = self.lock())
        ((*picker).*step)(e.x_root - picker->ox_, e.y_root - picker->oy_);
    };
  };
  bindings_.emplace_back(tk_, hint_.path(), "<ButtonPress-1>", on(&AreaPicker::down));
  bindings_.emplace_back(tk_, hint_.path(), "<B1-Motion>", on(&AreaPicker::move));
  bindings_.emplace_back(tk_, hint_.path(), "<ButtonRelease-1>", on(&AreaPicker::up));
}

// Escape needs the keyboard; no grab is set. Tk maps the window during update_idletasks,
// and only a mapped window can take the system's focus.
void AreaPicker::focus() {
  tk_.call("focus", "-force", win_.path());
  tk_.update_idletasks();
  platform::take_focus(native_handle(tk_, win_.path()));
}

void AreaPicker::down(int x, int y) {
  p0_ = Point{x, y};
  if (!rect_.empty()) c_.command({"delete", rect_});
  rect_ = c_.command({"create", "rectangle", x, y, x, y, "-outline", YELLOW, "-width",
                      px(OUTLINE_WIDTH), "-fill", "white"});
}

void AreaPicker::move(int x, int y) {
  if (!p0_) return;
  c_.command({"coords", rect_, p0_->x, p0_->y, x, y});
}

void AreaPicker::up(int x, int y) {
  if (!p0_) return;
  std::optional<DraggedRect> rect = rect_from_drag(p0_->x, p0_->y, x, y, ox_, oy_);
  p0_.reset();
  if (rect) close(ravik_core::Area::rect(rect->x, rect->y, rect->w, rect->h));
}

// The last hold goes only after the callbacks return, so no handler of the picker is running
// when it is destroyed.
void AreaPicker::let_go() {
  if (keep_alive_) tk::defer_until_callbacks_return([keep = std::move(keep_alive_)] {});
}

void AreaPicker::close(std::optional<ravik_core::Area> area) {
  if (closed_) return;
  closed_ = true;
  auto hold = shared_from_this();
  try {
    win_.destroy();
  } catch (...) {
    // The callback is owed whatever happened to the window.
  }
  let_go();
  if (done_) done_(area);
}

}  // namespace tq_ravik
