#include "platform/display_scale.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/x11/display_connection.h"

namespace platform {

void make_dpi_aware() {}

double display_scale(std::uintptr_t) {
  // A fresh connection: the resources are the ones the server holds now. XGetDefault is the
  // look-up the font renderer (Xft) makes itself: the server's resources, then the file that
  // XENVIRONMENT names, so the scale and the fonts always read the same DPI.
  x11::DisplayConnection display;
  if (!display) return 1.0;
  const char* text = XGetDefault(display.get(), "Xft", "dpi");
  if (!text) return 1.0;
  char* end = nullptr;
  double dpi = std::strtod(text, &end);
  if (end == text || dpi <= 0) return 1.0;
  double scale = dpi / 96.0;
  return scale < 0.5 ? 0.5 : scale;
}

}  // namespace platform
