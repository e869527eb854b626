/*
 * Draws a circle as a square box whose corner radius is half its side, centred so that a canvas
 * stretched by its layout still shows it round.
 */
#include "app/ui/dot.h"

#include <algorithm>

namespace tq_ravik::ui {

Dot::Dot(Widget& parent, Options options)
    : CanvasWidget(parent, "dot"), options_(std::move(options)) {
  request_size(px(options_.diameter), px(options_.diameter));
  start();
}

void Dot::set_color(std::string_view color) {
  if (color == options_.color) return;
  options_.color = color;
  repaint();
}

void Dot::paint() {
  const int d = std::min(current_width(), current_height());
  clear();
  put_image(box(d, d, d / 2, options_.color), current_width() / 2, current_height() / 2, "center");
}

}  // namespace tq_ravik::ui
