/*
 * Draws an on/off picture with an optional text beside it and flips a boolean variable when
 * clicked. The base class does the sizing, the text and the flipping, while each derived class
 * supplies the picture through indicator(). Setting the variable triggers the watch, which
 * repaints, so changes made elsewhere show too. Pictures come from the toolkit's cache, so widgets
 * with the same look and state share one photo.
 */
#include "app/ui/toggle.h"

#include <algorithm>
#include <numbers>

#include "app/ui/paint.h"
#include "app/ui/toolkit.h"

namespace tq_ravik::ui {

Toggle::Toggle(Widget& parent, std::string_view stem, Common common, int indicator_width,
               int indicator_height)
    : CanvasWidget(parent, stem),
      common_(std::move(common)),
      indicator_width_(indicator_width),
      indicator_height_(indicator_height) {
  variable_ = common_.variable ? common_.variable : std::make_shared<tk::BoolVar>(interp());
  watch_ = variable_->watch([this] { repaint(); });
  int width = indicator_width_;
  if (!common_.text.empty())
    width += px(theme::toggle_text_spacing) + toolkit().text_width(common_.font, common_.text);
  int height = std::max(indicator_height_, toolkit().line_height(common_.font));
  request_size(width, height);
  set_cursor("hand2");
}

Toggle::~Toggle() {
  // The variable can be shared with the caller and live on, while the watch points to this widget.
  variable_->unwatch(watch_);
}

void Toggle::toggle() {
  variable_->set(!variable_->get());
  if (common_.command) {
    // The copy keeps the function object alive while it runs, even if the command destroys this
    // widget. The variable already holds the new value by then.
    auto command = common_.command;
    command();
  }
}

void Toggle::paint() {
  int h = current_height();
  clear();
  put_image(indicator(variable_->get(), hovered()), 0, (h - indicator_height_) / 2);
  if (!common_.text.empty()) {
    put_text(indicator_width_ + px(theme::toggle_text_spacing), h / 2, common_.text, common_.font,
             common_.text_color, "w");
  }
}

// The base is initialised first, so it copies its fields from o before o is moved into options_.
// Sizes are scaled through the parent because this widget's own base is not built yet.
Switch::Switch(Widget& parent, Options o)
    : Toggle(parent, "switch", {o.text, o.variable, o.command, o.font, o.text_color},
             parent.px(o.switch_width), parent.px(o.switch_height)),
      options_(std::move(o)) {
  start();  // here, not in Toggle: painting needs this class's options
}

const tk::Photo& Switch::indicator(bool on, bool hover) {
  int w = px(options_.switch_width), h = px(options_.switch_height);
  const std::string& track = on ? options_.on_color : options_.off_color;
  const std::string& knob = hover ? options_.knob_hover_color : options_.knob_color;
  // Holds the sizes after scaling, so a widget made at another scale gets its own photo.
  std::string key = "switch " + std::to_string(w) + "x" + std::to_string(h) + " " + track + " " +
                    knob + (on ? " on" : " off");
  return toolkit().shape(key, [&] {
    Painter p(w, h);
    p.rounded_box(0, 0, w, h, h / 2.0, parse_color(track));
    // For a 36 by 18 track the inset is 3 and the knob 12 wide, so its left edge sits at 3 when
    // off and at 36 - 3 - 12 = 21 when on.
    double inset = std::max(2.0, h / 6.0);
    double d = h - 2 * inset;
    double x = on ? w - inset - d : inset;
    cairo_arc(p.cr(), x + d / 2, h / 2.0, d / 2, 0, 2 * std::numbers::pi);
    p.set_color(parse_color(knob));
    cairo_fill(p.cr());
    return p.pixels();
  });
}

CheckBox::CheckBox(Widget& parent, Options o)
    : Toggle(parent, "checkbox", {o.text, o.variable, o.command, o.font, o.text_color},
             parent.px(o.box_size), parent.px(o.box_size)),
      options_(std::move(o)) {
  start();
}

const tk::Photo& CheckBox::indicator(bool on, bool hover) {
  int s = px(options_.box_size);
  int r = px(options_.corner_radius);
  // At least one pixel, since the border is all that shows of an unchecked box without hover.
  int b = std::max(1, px(options_.border_width));
  const std::string& fill = hover ? options_.hover_color : options_.fg_color;
  // The hover mark is needed even though fill is in the key: if both fill colours are equal, an
  // unchecked box still looks different under the pointer.
  std::string key = "checkbox " + std::to_string(s) + " r" + std::to_string(r) + " b" +
                    std::to_string(b) + (on ? " on " : " off ") + fill + " " +
                    options_.border_color + " " + options_.checkmark_color + (hover ? " h" : "");
  return toolkit().shape(key, [&] {
    Painter p(s, s);
    if (on) {
      p.rounded_box(0, 0, s, s, r, parse_color(fill));
      cairo_t* cr = p.cr();
      // A box of 22 gets a line of about 2.4 pixels; below 13.5 the minimum of 1.5 applies.
      cairo_set_line_width(cr, std::max(1.5, s / 9.0));
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_move_to(cr, s * 0.27, s * 0.52);
      cairo_line_to(cr, s * 0.43, s * 0.68);
      cairo_line_to(cr, s * 0.74, s * 0.34);
      p.set_color(parse_color(options_.checkmark_color));
      cairo_stroke(cr);
    } else {
      // Unchecked: an empty box whose inside lights up under the pointer.
      Color inside = hover ? parse_color(options_.hover_color) : Color{0, 0, 0, 0};
      p.rounded_box(0, 0, s, s, r, inside, b, parse_color(options_.border_color));
    }
    return p.pixels();
  });
}

}  // namespace tq_ravik::ui
