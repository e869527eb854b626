#include "app/area_picker.h"

#include <utility>

#include "app/native_handle.h"
#include "app/palette.h"

namespace tq_ravik {
namespace {

constexpr const char* HINT = "Yazılacaq sahəni siçanla çəkin  ·  Esc — ləğv";

}  // namespace

std::weak_ptr<AreaPicker> AreaPicker::open(tk::Interp& tk, std::string_view root, Done done,
                                           platform::ScreenRect desktop) {
  std::shared_ptr<AreaPicker> picker(new AreaPicker(tk, std::move(done), desktop));
  picker->build(root, picker);
  picker->keep_alive_ = picker;
  return picker;
}

AreaPicker::AreaPicker(tk::Interp& tk, Done done, platform::ScreenRect desktop)
    : tk_(tk), done_(std::move(done)), ox_(desktop.x), oy_(desktop.y), desktop_(desktop) {}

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
  c_.command({"create", "text", desktop_.w / 2, 60, "-text", HINT, "-fill", "white", "-font",
              tk::script({"Segoe UI", 18, "bold"})});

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
  rect_ = c_.command(
      {"create", "rectangle", x, y, x, y, "-outline", YELLOW, "-width", 3, "-fill", "white"});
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
