/*
 * Keeps the chosen value in a string variable and lets the box follow it: a watch resizes and
 * repaints on a change, whether it came from the list or from other code. A click pops up a Tk
 * menu whose entries send their index to pick_, and choose() turns that into a value, sets the
 * variable and calls the command.
 */
#include "app/ui/option_menu.h"

#include <algorithm>
#include <charconv>

#include "app/ui/paint.h"
#include "app/ui/toolkit.h"

namespace tq_ravik::ui {

namespace {

// Left and right space around the value's text.
constexpr int TEXT_PADDING = 10;

}  // namespace

OptionMenu::OptionMenu(Widget& parent, Options options)
    : CanvasWidget(parent, "optionmenu"), options_(std::move(options)) {
  variable_ = options_.variable ? options_.variable
                                : std::make_shared<tk::StringVar>(
                                      interp(), options_.values.empty() ? "" : options_.values[0]);
  // The callback holds `this`, so the destructor has to end the watch: a variable passed in by the
  // caller can outlive the menu.
  watch_ = variable_->watch([this] {
    update_size();
    repaint();
  });

  pick_ = tk::Command(interp(), [this](const std::vector<std::string>& args) {
    size_t index = 0;
    if (args.empty()) return;
    std::from_chars(args[0].data(), args[0].data() + args[0].size(), index);
    choose(index);
  });
  dropdown_ = path() + ".dropdown";
  // The list's one-pixel border is the menu's own background, showing around entries that
  // carry the list's colour.
  interp().call("menu", dropdown_, "-tearoff", 0, "-background", theme::dropdown_border,
                "-foreground", options_.dropdown_text_color, "-activebackground",
                options_.dropdown_hover_color, "-activeforeground", options_.dropdown_text_color,
                "-font", toolkit().font(options_.dropdown_font), "-relief", "flat", "-borderwidth",
                std::max(1, px(1)), "-activeborderwidth", 0);
  // Tk's menus have no padding of their own, and a wider active border is drawn raised: an
  // invisible picture beside each label gives the entries their height instead.
  int entry_height = toolkit().line_height(options_.dropdown_font) + px(10);
  // Kept as a member because the menu entries refer to the photo only by its name.
  spacer_ = std::make_unique<tk::Photo>(
      interp(), tk::Pixels{1, entry_height,
                           std::vector<std::uint8_t>(static_cast<size_t>(entry_height) * 4, 0)});
  for (size_t i = 0; i < options_.values.size(); ++i) {
    interp().call(dropdown_, "add", "command", "-label", options_.values[i], "-image",
                  spacer_->name(), "-compound", "left", "-background", options_.dropdown_fg_color,
                  "-command", pick_.script({static_cast<long long>(i)}));
  }
  // The size is requested before start(), so the first painting already has it to fall back on.
  update_size();
  set_cursor("hand2");
  start();
}

OptionMenu::~OptionMenu() {
  variable_->unwatch(watch_);
}

void OptionMenu::update_size() {
  int width = px(options_.width);
  if (options_.dynamic_resizing) {
    // With a padding of 10 pixels, a text of 120 and, say, an arrow area of 28, this needs 168 and
    // overrides a width of 140.
    int needed = toolkit().text_width(options_.font, variable_->get()) + 2 * px(TEXT_PADDING) +
                 px(theme::menu_arrow_area);
    width = std::max(width, needed);
  }
  int height = std::max(px(options_.height), toolkit().line_height(options_.font) + 2 * px(2));
  request_size(width, height);
}

std::string OptionMenu::shown_text() const {
  // The same parts are taken off as update_size() adds, but from the current width, since the
  // layout may give less than was requested.
  int room = current_width() - 2 * px(TEXT_PADDING) - px(theme::menu_arrow_area);
  return fit_text(toolkit(), options_.font, variable_->get(), std::max(room, 0));
}

void OptionMenu::open_dropdown() {
  // tk_popup takes screen coordinates, hence rootx and rooty; the list opens two units below the
  // box.
  int x = interp().call_int({"winfo", "rootx", path()});
  int y = interp().call_int({"winfo", "rooty", path()}) + current_height() + px(2);
  interp().call("tk_popup", dropdown_, x, y);
}

void OptionMenu::choose(std::size_t index) {
  if (index >= options_.values.size()) return;
  std::string value = options_.values[index];
  // Set before the command runs, so a command that calls get() reads the new value.
  variable_->set(value);
  if (options_.command) {
    // A copy is called, so the function stays alive even if the command destroys this menu; no
    // member is used afterwards.
    auto command = options_.command;
    command(value);
  }
}

// Nothing is put behind the box: its corners stay clear and the canvas shows through, so the key
// needs no background colour. Hovering changes the key through `button`.
const tk::Photo& OptionMenu::background(int w, int h) {
  int radius = px(options_.corner_radius);
  int arrow_area = std::min(px(theme::menu_arrow_area), w);
  const std::string& button = hovered() ? options_.button_hover_color : options_.button_color;
  std::string key = "optionmenu " + std::to_string(w) + "x" + std::to_string(h) + " r" +
                    std::to_string(radius) + " a" + std::to_string(arrow_area) + " " +
                    options_.fg_color + " " + button + " " + options_.text_color;
  return toolkit().shape(key, [&] {
    Painter p(w, h);
    cairo_t* cr = p.cr();
    // The clip rounds the right corners of the button part as well, although that is filled as a
    // plain rectangle.
    p.rounded_rect(0, 0, w, h, radius);
    cairo_clip(cr);
    p.set_color(parse_color(options_.fg_color));
    cairo_paint(cr);
    cairo_rectangle(cr, w - arrow_area, 0, arrow_area, h);
    p.set_color(parse_color(button));
    cairo_fill(cr);
    cairo_reset_clip(cr);
    // The arrow: a small triangle pointing down, centred in the button part.
    double cx = w - arrow_area / 2.0, cy = h / 2.0, half = std::max(3.0, arrow_area / 7.0);
    // An arrow area of 28 gives half = 4: a triangle 8 wide, from 2 above the middle to 3 below
    // it.
    cairo_move_to(cr, cx - half, cy - half / 2);
    cairo_line_to(cr, cx + half, cy - half / 2);
    cairo_line_to(cr, cx, cy + half / 2 + 1);
    cairo_close_path(cr);
    p.set_color(parse_color(options_.text_color));
    cairo_fill(cr);
    return p.pixels();
  });
}

void OptionMenu::paint() {
  int w = current_width(), h = current_height();
  clear();
  put_image(background(w, h), 0, 0);
  put_text(px(TEXT_PADDING), h / 2, shown_text(), options_.font, options_.text_color, "w");
}

}  // namespace tq_ravik::ui
