// The area picker: a dark, always-on-top window over the whole virtual desktop on which the
// user drags the rectangle to record. A rectangle of at least 40 by 40 pixels closes it and
// is handed to the callback; a smaller one is ignored; Escape closes it with nothing. Its hint
// stands in a small opaque window of its own above the veil, readable on any desktop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/aid_geometry.h"
#include "app/ui/window.h"
#include "core/commands.h"
#include "platform/desktop_window.h"
#include "tk/command.h"
#include "tk/window.h"

namespace tq_ravik {

class AreaPicker : public ui::Toplevel {
 public:
  // Receives the picked area (a rectangle, in virtual-desktop pixels), or nothing after
  // Escape; called once, on the window thread, after the picker's window is gone.
  using Done = std::function<void(std::optional<ravik_core::Area>)>;

  // Builds and shows the picker as a top-level window of `master` (made with
  // master.emplace<AreaPicker>), covering `desktop`; the hint and the outline follow the
  // toolkit's scale.
  AreaPicker(ui::Widget& master, Done done,
             platform::ScreenRect desktop = platform::virtual_screen());

  const std::string& canvas() const { return canvas_.path(); }
  // The hint's own window.
  const std::string& hint() const { return hint_.path(); }
  // The canvas item of the drag rectangle, or empty before the first press.
  const std::string& rect_item() const { return rect_; }

  // Internal steps, public for tests: the event handlers, and the end that destroys the
  // picker and then hands `area` to the callback (the picker may be gone when it returns).
  void down(int x, int y);
  void move(int x, int y);
  void up(int x, int y);
  void finish(std::optional<ravik_core::Area> area);

 private:
  struct Point {
    int x;
    int y;
  };

  void build();
  // The hint line on a dark plate above the veil; a drag begun on it works as on the veil.
  void build_hint();
  // Takes the keyboard focus, so that Escape reaches the picker.
  void focus();

  Done done_;
  platform::ScreenRect desktop_;
  std::string rect_;
  std::optional<Point> drag_start_;
  tk::Window canvas_;
  tk::Window hint_;
  tk::Window hint_text_;
  std::vector<tk::Binding> bindings_;
};

}  // namespace tq_ravik
