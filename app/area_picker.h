// The area picker: a dark, always-on-top window over the whole virtual desktop on which the
// user drags the rectangle to record. A rectangle of at least 40 by 40 pixels closes it and
// is handed to the callback; a smaller one is ignored; Escape closes it with nothing. Its hint
// stands in a small opaque window of its own above the veil, readable on any desktop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/aid_geometry.h"
#include "core/commands.h"
#include "platform/desktop_window.h"
#include "tk/command.h"
#include "tk/interp.h"
#include "tk/window.h"

namespace tq_ravik {

class AreaPicker : public std::enable_shared_from_this<AreaPicker> {
 public:
  // Receives the picked area (a rectangle, in virtual-desktop pixels), or nothing after
  // Escape; called once, on the window thread, after the picker's window is gone.
  using Done = std::function<void(std::optional<ravik_core::Area>)>;

  // Builds and shows the picker as a top-level window of `root`, covering `desktop`. The
  // picker keeps itself alive until its window is destroyed, so the caller needs no handle;
  // the weak handle returned lets a caller look without keeping it alive. `scale`: the
  // display's scale factor, which the hint and the outline follow.
  static std::weak_ptr<AreaPicker> open(tk::Interp& tk, std::string_view root, Done done,
                                        platform::ScreenRect desktop = platform::virtual_screen(),
                                        double scale = 1.0);

  AreaPicker(const AreaPicker&) = delete;
  AreaPicker& operator=(const AreaPicker&) = delete;

  const std::string& window() const { return win_.path(); }
  const std::string& canvas() const { return c_.path(); }
  // The hint's own window.
  const std::string& hint() const { return hint_.path(); }
  // The canvas item of the drag rectangle, or empty before the first press.
  const std::string& rect_item() const { return rect_; }

  // Internal steps, public for tests: the event handlers and the closing step.
  void down(int x, int y);
  void move(int x, int y);
  void up(int x, int y);
  void close(std::optional<ravik_core::Area> area);

 private:
  struct Point {
    int x;
    int y;
  };

  AreaPicker(tk::Interp& tk, Done done, platform::ScreenRect desktop, double scale);
  void build(std::string_view root, const std::weak_ptr<AreaPicker>& self);
  // The hint line on a dark plate above the veil; a drag begun on it works as on the veil.
  void build_hint(const std::weak_ptr<AreaPicker>& self);
  int px(double size) const;
  // Takes the keyboard focus, so that Escape reaches the picker.
  void focus();
  // Drops the picker's hold on itself once no callback runs any more.
  void let_go();

  tk::Interp& tk_;
  Done done_;
  int ox_;
  int oy_;
  platform::ScreenRect desktop_;
  double scale_;
  std::string rect_;
  std::optional<Point> p0_;
  bool closed_ = false;
  std::shared_ptr<AreaPicker> keep_alive_;  // released once the window is gone
  tk::Window win_;
  tk::Window c_;
  tk::Window hint_;
  tk::Window hint_text_;
  std::vector<tk::Binding> bindings_;
};

}  // namespace tq_ravik
