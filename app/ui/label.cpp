/*
 * Creates one Tk label and later reads and changes it through Tk, which holds the text and its
 * colour; only the background is kept here, for inner_color().
 */
#include "app/ui/label.h"

#include "app/ui/toolkit.h"

namespace tq_ravik::ui {

Label::Label(Widget& parent, Options o)
    : Widget(parent, "label"),
      background_(o.fg_color == transparent ? parent.inner_color() : o.fg_color) {
  // Without border, highlight and padding the label asks for no more than its text needs, unless
  // width_chars sets the width.
  interp().call("label", path(), "-text", o.text, "-font", toolkit().font(o.font), "-foreground",
                o.text_color, "-background", background_, "-anchor", o.anchor, "-justify",
                o.justify, "-wraplength", px(o.wraplength), "-borderwidth", 0,
                "-highlightthickness", 0, "-padx", 0, "-pady", 0, "-width", o.width_chars);
}

std::string Label::text() const {
  return interp().call(path(), "cget", "-text");
}

void Label::set_text(std::string_view text) {
  interp().call(path(), "configure", "-text", text);
}

void Label::set_text_color(std::string_view color) {
  interp().call(path(), "configure", "-foreground", color);
}

}  // namespace tq_ravik::ui
