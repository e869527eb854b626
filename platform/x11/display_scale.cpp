#include "platform/display_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/x11/display_connection.h"

namespace platform {

namespace {

struct DatabaseCloser {
  void operator()(XrmDatabase database) const { XrmDestroyDatabase(database); }
};

}  // namespace

void make_dpi_aware() {}

double display_scale(std::uintptr_t) {
  // A fresh connection: the resource string is the one the server holds now.
  x11::DisplayConnection display;
  if (!display) return 1.0;
  const char* resources = XResourceManagerString(display.get());
  if (!resources) return 1.0;
  XrmInitialize();
  std::unique_ptr<std::remove_pointer_t<XrmDatabase>, DatabaseCloser> database(
      XrmGetStringDatabase(resources));
  if (!database) return 1.0;
  char* type = nullptr;
  XrmValue value{};
  if (!XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) || !value.addr)
    return 1.0;
  std::string text(value.addr, value.size > 0 ? value.size - 1 : 0);
  char* end = nullptr;
  double dpi = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || dpi <= 0) return 1.0;
  double scale = dpi / 96.0;
  return scale < 0.5 ? 0.5 : scale;
}

}  // namespace platform
