#include "app/ui/toolkit.h"

#include <algorithm>
#include <cmath>

#include "platform/display_scale.h"

namespace tq_ravik::ui {

namespace {

Appearance current_mode = Appearance::dark;

// The first family of the theme's list that the system has, else Tk's default family.
std::string choose_font_family(tk::Interp& interp) {
  std::vector<std::string> families = interp.call_list({"font", "families"});
  for (std::string_view wanted : theme::font_families) {
    for (const std::string& family : families) {
      if (family == wanted) return family;
    }
  }
  return interp.call("font", "actual", "TkDefaultFont", "-family");
}

}  // namespace

void set_appearance_mode(Appearance mode) {
  current_mode = mode;
}
Appearance appearance_mode() {
  return current_mode;
}

Toolkit::Toolkit(std::optional<double> scale) {
  platform::make_dpi_aware();
  interp_ = std::make_unique<tk::Interp>();
  auto window =
      static_cast<std::uintptr_t>(std::stoull(interp_->call("winfo", "id", "."), nullptr, 0));
  const double display = platform::display_scale(window);
  scale_ = scale.value_or(display);
  // The layer scales every size once, fonts included, and gives fonts to Tk in pixels. Tk
  // hands a pixel size to the font renderer as points, converted at its own scaling, and the
  // renderer (Xft on X11) turns points back into pixels at the display's DPI (Xft.dpi): with
  // Tk's scaling at that same DPI the two cancel, and a font is as many pixels as asked. Left
  // at Tk's guess from the screen's millimetres, text would grow by the display scale twice.
  interp_->call("tk", "scaling", display * 96.0 / 72.0);
  font_family_ = choose_font_family(*interp_);
}

int Toolkit::px(double units) const {
  return static_cast<int>(std::lround(units * scale_));
}

std::string Toolkit::font(const Font& font) const {
  int size = std::max(1, px(font.size));
  // A negative size is in pixels for Tk.
  return tk::script({font_family_, -size, font.bold ? "bold" : "normal"});
}

int Toolkit::text_width(const Font& f, std::string_view text) const {
  return interp_->call_int({"font", "measure", font(f), text});
}

int Toolkit::widest_text_units(const Font& f, std::initializer_list<std::string_view> texts) const {
  int widest = 0;
  for (std::string_view text : texts) widest = std::max(widest, text_width(f, text));
  return static_cast<int>(std::ceil(widest / scale_));
}

int Toolkit::line_height(const Font& f) const {
  return interp_->call_int({"font", "metrics", font(f), "-linespace"});
}

const tk::Photo& Toolkit::shape(const std::string& key, const std::function<tk::Pixels()>& paint) {
  auto it = shapes_.find(key);
  if (it == shapes_.end())
    it = shapes_.emplace(key, std::make_unique<tk::Photo>(*interp_, paint())).first;
  return *it->second;
}

}  // namespace tq_ravik::ui
