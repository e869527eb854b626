/*
 * Draws a button on a canvas, with an optional image left of its text. The options hold the
 * appearance: setters change them, request a new size where the contents changed, and repaint.
 * Measuring and painting use the same content width, so the requested size and the centring agree.
 */
#include "app/ui/button.h"

#include <algorithm>

#include "app/ui/paint.h"
#include "app/ui/toolkit.h"

namespace tq_ravik::ui {

Button::Button(Widget& parent, Options options)
    : CanvasWidget(parent, "button"), options_(std::move(options)) {
  update_size();
  set_cursor(options_.enabled ? "hand2" : "");
  start();
}

void Button::set_text(std::string_view text) {
  options_.text = text;
  update_size();
  repaint();
}

void Button::set_enabled(bool enabled) {
  options_.enabled = enabled;
  set_cursor(enabled ? "hand2" : "");
  repaint();
}

void Button::set_colors(std::string_view fg_color, std::string_view hover_color) {
  options_.fg_color = fg_color;
  options_.hover_color = hover_color;
  repaint();
}

void Button::set_image(std::shared_ptr<Image> image) {
  options_.image = std::move(image);
  update_size();
  repaint();
}

void Button::set_command(std::function<void()> command) {
  options_.command = std::move(command);
}

std::string disabled_fill(std::string_view fg_color, std::string_view behind) {
  return mix_colors(fg_color, behind, theme::disabled_fade);
}

std::string Button::shown_color() const {
  // Disabled is tested first, so the hover colour never shows on a disabled button.
  if (!options_.enabled) return disabled_fill(options_.fg_color, inner_color());
  return hovered() ? options_.hover_color : options_.fg_color;
}

void Button::invoke() {
  if (!options_.enabled || !options_.command) return;
  // A copy: the command may replace itself or destroy the button.
  auto command = options_.command;
  // This stays the last statement: the button may be gone afterwards, so no member can be used
  // here.
  command();
}

int Button::content_width() const {
  int width = 0;
  if (options_.image) width += px(options_.image->width());
  if (!options_.text.empty()) {
    if (options_.image) width += px(theme::button_image_spacing);
    width += toolkit().text_width(options_.font, options_.text);
  }
  return width;
}

void Button::update_size() {
  int content_height = toolkit().line_height(options_.font);
  if (options_.image) content_height = std::max(content_height, px(options_.image->height()));
  int padding = options_.text.empty() ? 2 : theme::button_padding;
  // The configured width is a minimum; wider contents plus padding on both sides enlarge the
  // button.
  int width = std::max(px(options_.width), content_width() + 2 * px(padding));
  int height = std::max(px(options_.height), content_height + 2 * px(2));
  request_size(width, height);
}

void Button::paint() {
  int w = current_width(), h = current_height();
  clear();
  // A border that was asked for keeps at least one pixel, even where scaling would round it to 0.
  int border = options_.border_width > 0 ? std::max(1, px(options_.border_width)) : 0;
  put_image(box(w, h, px(options_.corner_radius), shown_color(), border, options_.border_color), 0,
            0);
  // Image and text are centred as one block: with w 100 and contents of 60, drawing starts at x
  // 20.
  int x = (w - content_width()) / 2;
  if (options_.image) {
    const tk::Photo& photo = options_.image->photo(interp(), toolkit().scale());
    put_image(photo, x, h / 2, "w");
    // The photo is made for the current scale, so its width is already in pixels; only the spacing
    // needs converting.
    x += photo.width() + px(theme::button_image_spacing);
  }
  if (!options_.text.empty()) {
    put_text(x, h / 2, options_.text, options_.font,
             options_.enabled ? options_.text_color : options_.text_color_disabled, "w");
  }
}

}  // namespace tq_ravik::ui
