/*
 * Creates a Tk frame and, if it has a fill or a border, a canvas behind its children whose picture
 * is redrawn when the size changes. A transparent frame without a border gets neither canvas nor
 * binding and just carries its parent's colour.
 */
#include "app/ui/frame.h"

#include "app/ui/paint.h"
#include "app/ui/toolkit.h"

namespace tq_ravik::ui {

Frame::Frame(Widget& parent, Options options)
    : Widget(parent, "frame"), options_(std::move(options)), outer_(parent.inner_color()) {
  bool see_through = options_.fg_color == transparent;
  // Children read this through inner_color(), so transparent frames nested in each other pass the
  // outer colour on.
  fg_ = see_through ? outer_ : options_.fg_color;
  bool painted = !see_through || options_.border_width > 0;
  tk::Words words{"frame",        path(), "-background",         painted ? fg_ : outer_,
                  "-borderwidth", 0,      "-highlightthickness", 0};
  if (options_.width > 0) words.insert(words.end(), {"-width", px(options_.width)});
  if (options_.height > 0) words.insert(words.end(), {"-height", px(options_.height)});
  interp().call_words(words);
  if (!painted) return;

  // The rounded box is a picture on a canvas that fills the frame from behind the children.
  canvas_ = path() + ".background";
  interp().call("canvas", canvas_, "-background", outer_, "-borderwidth", 0, "-highlightthickness",
                0, "-width", 0, "-height", 0);
  // The placer never changes the size its master asks for, so the canvas follows the frame without
  // driving its layout.
  interp().call("place", canvas_, "-x", 0, "-y", 0, "-relwidth", 1, "-relheight", 1);
  interp().call("lower", canvas_);
  configure_ = tk::Binding(interp(), canvas_, "<Configure>",
                           [this](const tk::Event& e) { paint(e.width, e.height); });
}

// Tk leaves an emptied frame at the size its last children needed; it goes back to its own.
void Frame::children_gone() {
  // The background canvas is placed, so it appears in neither list and does not count as a child.
  tk::Interp& tk = interp();
  if (!tk.call("pack", "slaves", path()).empty() || !tk.call("grid", "slaves", path()).empty())
    return;
  tk.request_geometry(path(), px(options_.width), px(options_.height));
}

void Frame::paint(int width, int height) {
  if (width <= 1 || height <= 1) return;
  int radius = px(options_.corner_radius);
  // A wanted border keeps at least one pixel, even if scaling rounds it to 0.
  int border = options_.border_width > 0 ? std::max(1, px(options_.border_width)) : 0;
  // An empty fill stands for a clear inside; put_behind() then colours it and the corners with
  // outer_.
  std::string fill = options_.fg_color == transparent ? std::string() : options_.fg_color;
  std::string key = "frame " + std::to_string(width) + "x" + std::to_string(height) + " r" +
                    std::to_string(radius) + " b" + std::to_string(border) + " " + fill + " " +
                    options_.border_color + " on " + outer_;
  const tk::Photo& photo = toolkit().shape(key, [&] {
    Painter p(width, height);
    Color inside = fill.empty() ? Color{0, 0, 0, 0} : parse_color(fill);
    p.rounded_box(0, 0, width, height, radius, inside, border,
                  border ? parse_color(options_.border_color) : Color{});
    if (!outer_.empty()) p.put_behind(parse_color(outer_));
    return p.pixels();
  });
  interp().call(canvas_, "delete", "all");
  interp().call(canvas_, "create", "image", 0, 0, "-anchor", "nw", "-image", photo.name());
}

}  // namespace tq_ravik::ui
