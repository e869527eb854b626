/*
 * Makes the Tk photos of an image on demand and keeps one for each interpreter, scale and
 * appearance asked for, dropping those whose interpreter is gone.
 */
#include "app/ui/image.h"

#include <cmath>

#include "app/ui/paint.h"
#include "app/ui/theme.h"

namespace tq_ravik::ui {

Image::Image(tk::Pixels light, tk::Pixels dark, int width, int height)
    : light_(std::move(light)), dark_(std::move(dark)), width_(width), height_(height) {}

const tk::Photo& Image::photo(tk::Interp& interp, double scale) {
  const Appearance mode = appearance_mode();
  std::erase_if(photos_, [](const Shown& s) { return s.interp.expired(); });
  auto state = interp.state().lock();
  for (const Shown& shown : photos_) {
    if (shown.interp.lock() == state && shown.scale == scale && shown.mode == mode)
      return *shown.photo;
  }
  const tk::Pixels& source = mode == Appearance::dark ? dark_ : light_;
  // A width of 20 units at scale 1.25 gives 25 pixels; tiny sizes stop at 1.
  int w = std::max(1, static_cast<int>(std::lround(width_ * scale)));
  int h = std::max(1, static_cast<int>(std::lround(height_ * scale)));
  tk::Pixels pixels =
      (source.width == w && source.height == h) ? source : resize_lanczos(source, w, h);
  // The photo sits behind a pointer, so returned references survive growth of the vector.
  photos_.push_back(Shown{state, scale, mode, std::make_unique<tk::Photo>(interp, pixels)});
  return *photos_.back().photo;
}

}  // namespace tq_ravik::ui
