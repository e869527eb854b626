/*
 * Turns the Tk events of one canvas into the hooks a drawn widget overrides, and supplies the
 * drawing calls its paint() is built from. Construction only creates the canvas; start() binds the
 * events and sets started_, and from then on a resize, a pointer crossing or a repaint() leads to
 * paint(). Box pictures are looked up in the toolkit under a key that spells out their looks.
 */
#include "app/ui/canvas_widget.h"

#include "app/ui/paint.h"
#include "app/ui/toolkit.h"

namespace tq_ravik::ui {

CanvasWidget::CanvasWidget(Widget& parent, std::string_view stem)
    : Widget(parent, stem), background_(parent.inner_color()) {
  // The 1 x 1 size matches the initial requested_width_ and requested_height_, which
  // request_size() compares against.
  interp().call("canvas", path(), "-background", background_, "-borderwidth", 0,
                "-highlightthickness", 0, "-width", 1, "-height", 1);
}

// Kept out of the constructor because paint() is pure virtual until the subclass is being built.
void CanvasWidget::start() {
  tk::Interp& tk = interp();
  configure_ = tk::Binding(tk, path(), "<Configure>", [this](const tk::Event& e) {
    width_ = e.width;
    height_ = e.height;
    repaint();
  });
  enter_ = tk::Binding(tk, path(), "<Enter>", [this](const tk::Event&) {
    // The flag changes before the hook and the painting, so both already see the new state.
    hovered_ = true;
    on_hover_change();
    repaint();
  });
  leave_ = tk::Binding(tk, path(), "<Leave>", [this](const tk::Event&) {
    hovered_ = false;
    on_hover_change();
    repaint();
  });
  press_ =
      tk::Binding(tk, path(), "<ButtonPress-1>", [this](const tk::Event&) { pressed_ = true; });
  release_ = tk::Binding(tk, path(), "<ButtonRelease-1>", [this](const tk::Event& e) {
    bool was_pressed = pressed_;
    // Cleared before on_click(), which comes last: the command it may run finds no press pending,
    // and no member is used after it.
    pressed_ = false;
    // Tk sends the release to the pressed widget even when the pointer left it meanwhile.
    if (was_pressed && e.x >= 0 && e.y >= 0 && e.x < current_width() && e.y < current_height())
      on_click(e);
  });
  motion_ = tk::Binding(tk, path(), "<Motion>", [this](const tk::Event& e) { on_motion(e); });
  started_ = true;
  repaint();
}

void CanvasWidget::repaint() {
  // A destroyed widget waits for its callbacks to return before it goes; it paints no more.
  if (started_ && !destroying()) paint();
}

// Equal requests are dropped, so a paint or text change that needs no new size causes no new
// layout in Tk.
void CanvasWidget::request_size(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == requested_width_ && height == requested_height_) return;
  requested_width_ = width;
  requested_height_ = height;
  interp().call(path(), "configure", "-width", width, "-height", height);
}

// Zero means no <Configure> has come yet and 1 is what Tk gives a window without a layout; both
// fall back to the request.
int CanvasWidget::current_width() const {
  return width_ > 1 ? width_ : requested_width_;
}
int CanvasWidget::current_height() const {
  return height_ > 1 ? height_ : requested_height_;
}

void CanvasWidget::clear() {
  interp().call(path(), "delete", "all");
}

void CanvasWidget::put_image(const tk::Photo& photo, int x, int y, std::string_view anchor) {
  interp().call(path(), "create", "image", x, y, "-anchor", anchor, "-image", photo.name());
}

void CanvasWidget::put_text(int x, int y, std::string_view text, const Font& font,
                            std::string_view color, std::string_view anchor) {
  interp().call(path(), "create", "text", x, y, "-text", text, "-font", toolkit().font(font),
                "-fill", color, "-anchor", anchor);
}

// Whatever changes the picture must be in the key, or two different boxes would share one photo.
const tk::Photo& CanvasWidget::box(int width, int height, int radius, const std::string& fill,
                                   int border_width, const std::string& border_color,
                                   const std::string& behind) {
  const std::string& under = behind.empty() ? background_ : behind;
  std::string key = "box " + std::to_string(width) + "x" + std::to_string(height) + " r" +
                    std::to_string(radius) + " " + fill + " b" + std::to_string(border_width) +
                    " " + border_color + " on " + under;
  return toolkit().shape(key, [&] {
    Painter p(width, height);
    p.rounded_box(0, 0, width, height, radius, parse_color(fill), border_width,
                  border_width > 0 ? parse_color(border_color) : Color{});
    if (!under.empty()) p.put_behind(parse_color(under));
    return p.pixels();
  });
}

void CanvasWidget::set_cursor(std::string_view cursor) {
  interp().call(path(), "configure", "-cursor", cursor);
}

// Drops one character per round and measures again. In "aé" the last byte is a continuation byte,
// so the inner loop goes on and removes the lead byte too. If nothing fits, "…" is returned even
// when it is wider than max_width.
std::string fit_text(const Toolkit& toolkit, const Font& font, const std::string& text,
                     int max_width) {
  if (toolkit.text_width(font, text) <= max_width) return text;
  // Cut whole UTF-8 characters, never bytes of one.
  std::string cut = text;
  while (!cut.empty()) {
    while (!cut.empty()) {
      auto last = static_cast<unsigned char>(cut.back());
      cut.pop_back();
      if ((last & 0xC0) != 0x80) break;  // the character's first byte is gone: done
    }
    if (toolkit.text_width(font, cut + "…") <= max_width) break;
  }
  return cut + "…";
}

}  // namespace tq_ravik::ui
