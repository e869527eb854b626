// An image of the widget layer: a light and a dark picture and the size (in the layer's
// units) at which it is shown. Buttons show it left of their text or alone. The picture for
// the current appearance is resized with Lanczos to size × the display's scale factor when
// it is first shown on a display.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "app/ui/theme.h"
#include "tk/photo.h"

namespace tq_ravik::ui {

class Image {
 public:
  Image(tk::Pixels light, tk::Pixels dark, int width, int height);

  const tk::Pixels& light() const { return light_; }
  const tk::Pixels& dark() const { return dark_; }
  // The display size in the layer's units.
  int width() const { return width_; }
  int height() const { return height_; }

  // The Tk photo showing this image on `interp` at `scale` (made once, then reused).
  const tk::Photo& photo(tk::Interp& interp, double scale);

 private:
  tk::Pixels light_, dark_;
  int width_, height_;
  struct Shown {
    std::weak_ptr<tk::InterpState> interp;
    double scale;
    Appearance mode;
    std::unique_ptr<tk::Photo> photo;
  };
  std::vector<Shown> photos_;
};

}  // namespace tq_ravik::ui
