/*
 * Draws a rounded bar split into equal segments and lets the pointer pick one. A click becomes a
 * segment index, then that segment's text, which goes into the string variable. The watch on the
 * variable repaints, and painting finds the selected segment by comparing texts, so no selected
 * index is stored.
 */
#include "app/ui/segmented_button.h"

#include <algorithm>

#include "app/ui/toolkit.h"

namespace tq_ravik::ui {

SegmentedButton::SegmentedButton(Widget& parent, Options options)
    : CanvasWidget(parent, "segmented"), options_(std::move(options)) {
  variable_ = options_.variable ? options_.variable : std::make_shared<tk::StringVar>(interp());
  watch_ = variable_->watch([this] { repaint(); });
  int widest = 0;
  for (const std::string& value : options_.values)
    widest = std::max(widest, toolkit().text_width(options_.font, value));
  // Counts at least one segment, so an empty list still gets a bar. At scale 1 with a widest text
  // of 50, three segments need 3 * 70 + 6 = 216, more than the default 140.
  int n = std::max<int>(1, static_cast<int>(options_.values.size()));
  int segment = widest + 2 * px(theme::button_padding);
  int width = std::max(px(options_.width), n * segment + 2 * px(options_.border_width));
  int height = std::max(px(options_.height), toolkit().line_height(options_.font) + 2 * px(4));
  request_size(width, height);
  set_cursor("hand2");
  start();
}

SegmentedButton::~SegmentedButton() {
  // The watch captures this, and a shared variable can outlive the widget.
  variable_->unwatch(watch_);
}

void SegmentedButton::choose(const std::string& value) {
  variable_->set(value);
  if (options_.command) {
    // Runs a copy, so the function object survives if the command destroys this widget.
    auto command = options_.command;
    command(value);
  }
}

int SegmentedButton::segment_at(int x) const {
  int n = static_cast<int>(options_.values.size());
  if (n == 0) return -1;
  int border = px(options_.border_width);
  int inner = current_width() - 2 * border;
  if (inner <= 0) return -1;
  // The clamp gives clicks on the border to the nearest end segment: with border 3, inner 300 and
  // three segments, x = 305 yields 3, clamped to 2.
  return std::clamp((x - border) * n / inner, 0, n - 1);
}

void SegmentedButton::on_click(const tk::Event& event) {
  int index = segment_at(event.x);
  if (index >= 0) choose(options_.values[static_cast<size_t>(index)]);
}

void SegmentedButton::on_motion(const tk::Event& event) {
  int index = segment_at(event.x);
  if (index != hovered_segment_) {
    hovered_segment_ = index;
    repaint();
  }
}

void SegmentedButton::on_hover_change() {
  if (!hovered()) hovered_segment_ = -1;
}

void SegmentedButton::paint() {
  int w = current_width(), h = current_height();
  int border = px(options_.border_width);
  int radius = px(options_.corner_radius);
  clear();
  put_image(box(w, h, radius, options_.fg_color), 0, 0);
  int n = static_cast<int>(options_.values.size());
  if (n == 0) return;
  std::string chosen = variable_->get();
  int inner_w = w - 2 * border, inner_h = h - 2 * border;
  for (int i = 0; i < n; ++i) {
    // Multiplying before dividing makes neighbours share an edge: an inner width of 100 splits
    // into 33, 33 and 34.
    int x0 = border + inner_w * i / n;
    int x1 = border + inner_w * (i + 1) / n;
    bool selected = options_.values[static_cast<size_t>(i)] == chosen;
    bool hover = i == hovered_segment_;
    const std::string& color =
        selected ? (hover ? options_.selected_hover_color : options_.selected_color)
                 : (hover ? options_.unselected_hover_color : options_.unselected_color);
    if (color != options_.fg_color && x1 - x0 > 1 && inner_h > 1)
      put_image(
          box(x1 - x0, inner_h, std::max(0, radius - border), color, 0, "", options_.fg_color), x0,
          border);
    put_text((x0 + x1) / 2, h / 2, options_.values[static_cast<size_t>(i)], options_.font,
             options_.text_color);
  }
}

}  // namespace tq_ravik::ui
