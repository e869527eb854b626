// The common ground of the drawn widgets (buttons, switches, menus): a Tk canvas that
// repaints itself from painted shapes and canvas text whenever its size, hover or state
// changes, and reports clicks (press and release inside the widget).
#pragma once

#include <string>
#include <string_view>

#include "app/ui/widget.h"
#include "tk/command.h"
#include "tk/photo.h"

namespace tq_ravik::ui {

class CanvasWidget : public Widget {
 public:
  std::string inner_color() const override { return background_; }
  bool hovered() const { return hovered_; }

 protected:
  CanvasWidget(Widget& parent, std::string_view stem);
  // The subclass calls this once its members are ready; it makes the first painting.
  void start();

  // Paints the whole widget for its current size; called after every change.
  virtual void paint() = 0;
  virtual void on_click(const tk::Event&) {}
  virtual void on_hover_change() {}
  virtual void on_motion(const tk::Event&) {}

  void repaint();
  // The canvas's requested size, in screen pixels.
  void request_size(int width, int height);
  // The current size in screen pixels (the requested one until Tk has laid it out).
  int current_width() const;
  int current_height() const;

  void clear();
  void put_image(const tk::Photo& photo, int x, int y, std::string_view anchor = "nw");
  void put_text(int x, int y, std::string_view text, const Font& font, std::string_view color,
                std::string_view anchor = "center");
  // A cached rounded box, sizes in screen pixels, on the colour of what lies under it (the
  // canvas's background when empty).
  const tk::Photo& box(int width, int height, int radius, const std::string& fill,
                       int border_width = 0, const std::string& border_color = "",
                       const std::string& behind = "");
  void set_cursor(std::string_view cursor);

 private:
  std::string background_;
  int width_ = 0, height_ = 0;
  int requested_width_ = 1, requested_height_ = 1;
  bool hovered_ = false;
  bool pressed_ = false;
  bool started_ = false;
  tk::Binding configure_, enter_, leave_, press_, release_, motion_;
};

// `text` cut at its end, with "…" added, so that it fits into `max_width` screen pixels.
std::string fit_text(const class Toolkit& toolkit, const Font& font, const std::string& text,
                     int max_width);

}  // namespace tq_ravik::ui
