#include "app/area_picker.h"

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

AreaPicker::AreaPicker(ui::Widget& master, Done done, platform::ScreenRect desktop)
    : ui::Toplevel(master, {.fg_color = "black", .stem = "picker"}),
      done_(std::move(done)),
      desktop_(desktop) {
  build();
}

// The handlers reach the picker through `this`: they are bindings of its own windows, which go
// with it, and its object outlives every callback that is running when it is destroyed.
void AreaPicker::build() {
  interp().call(path(), "configure", "-cursor", "crosshair");
  interp().call("wm", "overrideredirect", path(), 1);
  interp().call("wm", "attributes", path(), "-topmost", 1);
  interp().call("wm", "attributes", path(), "-alpha", 0.35);
  interp().call("wm", "geometry", path(),
                geometry_text(desktop_.w, desktop_.h, desktop_.x, desktop_.y));

  canvas_ = tk::Window(interp(), "canvas", path(), "c",
                       {"-background", "black", "-highlightthickness", 0, "-borderwidth", 0});
  canvas_.pack({"-fill", "both", "-expand", 1});

  auto on = [this](void (AreaPicker::*step)(int, int)) {
    return [this, step](const tk::Event& e) { (this->*step)(e.x, e.y); };
  };
  bindings_.emplace_back(interp(), canvas_.path(), "<ButtonPress-1>", on(&AreaPicker::down));
  bindings_.emplace_back(interp(), canvas_.path(), "<B1-Motion>", on(&AreaPicker::move));
  bindings_.emplace_back(interp(), canvas_.path(), "<ButtonRelease-1>", on(&AreaPicker::up));
  bindings_.emplace_back(interp(), path(), "<Escape>",
                         [this](const tk::Event&) { finish(std::nullopt); });
  focus();
  build_hint();
}

// On the veil itself (35 % opaque as a whole) white text would show at about 2.4:1 in front
// of a light desktop; on its own opaque plate it reads at the plate's full contrast.
void AreaPicker::build_hint() {
  hint_ = tk::Window(interp(), "toplevel", path(), "hint", {"-background", PANEL});
  hint_.wm({"overrideredirect", 1});
  hint_.wm({"attributes", "-topmost", 1});
  hint_text_ = tk::Window(interp(), "label", hint_.path(), "text",
                          {"-text", HINT, "-foreground", "white", "-background", PANEL, "-font",
                           tk::script({"Segoe UI", -px(HINT_FONT_PX), "bold"}), "-borderwidth", 0});
  hint_text_.pack({"-padx", px(HINT_PAD_X), "-pady", px(HINT_PAD_Y)});
  interp().update_idletasks();
  const int w = hint_.winfo_int("reqwidth"), h = hint_.winfo_int("reqheight");
  hint_.wm({"geometry", position_text(desktop_.x + floor_div(desktop_.w, 2) - floor_div(w, 2),
                                      desktop_.y + px(HINT_MIDDLE_Y) - floor_div(h, 2))});
  interp().update_idletasks();
  interp().call("raise", hint_.path());
  platform::round_corners(native_handle(interp(), hint_.path()), w, h, px(HINT_RADIUS));
  // A press on the plate grabs the pointer for the plate: the drag is handed to the picker in
  // the veil's own coordinates.
  auto on = [this](void (AreaPicker::*step)(int, int)) {
    return [this, step](const tk::Event& e) {
      (this->*step)(e.x_root - desktop_.x, e.y_root - desktop_.y);
    };
  };
  bindings_.emplace_back(interp(), hint_.path(), "<ButtonPress-1>", on(&AreaPicker::down));
  bindings_.emplace_back(interp(), hint_.path(), "<B1-Motion>", on(&AreaPicker::move));
  bindings_.emplace_back(interp(), hint_.path(), "<ButtonRelease-1>", on(&AreaPicker::up));
}

// Escape needs the keyboard; no grab is set. Tk maps the window during update_idletasks,
// and only a mapped window can take the system's focus.
void AreaPicker::focus() {
  interp().call("focus", "-force", path());
  interp().update_idletasks();
  platform::take_focus(native_handle(interp(), path()));
}

void AreaPicker::down(int x, int y) {
  drag_start_ = Point{x, y};
  if (!rect_.empty()) canvas_.command({"delete", rect_});
  rect_ = canvas_.command({"create", "rectangle", x, y, x, y, "-outline", YELLOW, "-width",
                           px(OUTLINE_WIDTH), "-fill", "white"});
}

void AreaPicker::move(int x, int y) {
  if (!drag_start_) return;
  canvas_.command({"coords", rect_, drag_start_->x, drag_start_->y, x, y});
}

void AreaPicker::up(int x, int y) {
  if (!drag_start_) return;
  std::optional<DraggedRect> rect =
      rect_from_drag(drag_start_->x, drag_start_->y, x, y, desktop_.x, desktop_.y);
  drag_start_.reset();
  if (rect) finish(ravik_core::Area::rect(rect->x, rect->y, rect->w, rect->h));
}

// The callback is taken before the picker is destroyed: called outside any callback (a
// test's direct call), destroy frees the object at once.
void AreaPicker::finish(std::optional<ravik_core::Area> area) {
  Done done = std::move(done_);
  destroy();
  if (done) done(area);
}

}  // namespace tq_ravik
