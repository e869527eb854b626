// Antialiased drawing with cairo into pixels that Tk photo images take, and the Lanczos
// resize. Tk's canvas draws no smooth curves on X11, so every rounded shape of the widget
// layer and every button icon is painted here.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "tk/pixels.h"

namespace tq_ravik::ui {

struct Color {
  double r = 0, g = 0, b = 0, a = 1;  // 0..1
};

// "#rgb", "#rrggbb" or "#rrrrggggbbbb". Throws std::invalid_argument for anything else.
Color parse_color(std::string_view text);

// "#rrggbb" of the colour that lies `t` (0..1) of the way from `from` to `to`.
std::string mix_colors(std::string_view from, std::string_view to, double t);

// A fully transparent picture being painted with cairo.
class Painter {
 public:
  Painter(int width, int height);
  cairo_t* cr() const { return cr_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }

  void set_color(const Color& color);
  // Adds a rounded rectangle to the path: corners (x0, y0) and (x1, y1), corner radius r
  // (shrunk to fit when the box is small).
  void rounded_rect(double x0, double y0, double x1, double y1, double r);
  // A filled rounded rectangle with an optional border of `border_width` inside its edge.
  void rounded_box(double x0, double y0, double x1, double y1, double r, const Color& fill,
                   double border_width = 0, const Color& border = {});

  // Lays `color` under everything painted so far: the picture keeps no transparency. Tk draws
  // an opaque picture by a plain copy, and one with partly transparent pixels by reading back
  // what lies below and blending every pixel, which on Windows (under Wine above all) makes
  // a window of large rounded boxes slow to redraw.
  void put_behind(const Color& color);

  // The painted picture, colours not premultiplied.
  tk::Pixels pixels() const;

 private:
  struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  struct ContextCloser {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
  };
  int width_, height_;
  std::unique_ptr<cairo_surface_t, SurfaceCloser> surface_;
  std::unique_ptr<cairo_t, ContextCloser> cr_;
};

// Resamples a picture to width × height with a Lanczos-3 filter, on premultiplied colours
// so that transparent edges do not darken.
tk::Pixels resize_lanczos(const tk::Pixels& source, int width, int height);

}  // namespace tq_ravik::ui
