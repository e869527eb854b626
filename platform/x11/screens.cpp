// Monitors from RandR 1.5; top-level windows from the window manager's client list (EWMH),
// titles from _NET_WM_NAME (UTF-8) or else WM_NAME. Each call reads on a connection of its own;
// the errors it meets there (a window that vanished while it was read) stay with that
// connection and are passed over: such a window counts as not shown and without a title.
#include "platform/screens.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

#include "platform/x11/display_connection.h"

namespace platform {
namespace {

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data) XFree(data);
  }
};

// A window property as Xlib hands it over: its items in their format (8 or 32 bits; Xlib
// hands 32-bit items over as longs), owned until the value goes.
struct Property {
  std::unique_ptr<unsigned char, XFreeDeleter> data;
  int format = 0;
  unsigned long count = 0;
};

// The property when it exists with the given type, else nothing.
std::optional<Property> read_property(Display* display, Window window, Atom property, Atom type) {
  Atom actual_type = None;
  Property read;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual_type,
                         &read.format, &read.count, &after, &data) != Success) {
    return std::nullopt;
  }
  read.data.reset(data);
  if (actual_type != type || !data) return std::nullopt;
  return read;
}

// The raw bytes of a window property of the given type, or nothing.
std::optional<std::string> property_bytes(Display* display, Window window, Atom property,
                                          Atom type) {
  std::optional<Property> read = read_property(display, window, property, type);
  if (!read || read->format != 8) return std::nullopt;
  return std::string(reinterpret_cast<char*>(read->data.get()), read->count);
}

// The 32-bit items (windows or atoms) of a list property.
std::vector<unsigned long> property_list(Display* display, Window window, Atom property,
                                         Atom type) {
  std::optional<Property> read = read_property(display, window, property, type);
  if (!read || read->format != 32) return {};
  const unsigned long* items = reinterpret_cast<const unsigned long*>(read->data.get());
  return std::vector<unsigned long>(items, items + read->count);
}

std::string up_to_nul(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

// The title in UTF-8: _NET_WM_NAME, else WM_NAME converted from its own encoding.
std::string window_title(Display* display, Window window) {
  Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  if (auto name = property_bytes(display, window, net_wm_name, utf8)) return up_to_nul(*name);
  XTextProperty text{};
  if (!XGetWMName(display, window, &text) || !text.value) return {};
  std::unique_ptr<unsigned char, XFreeDeleter> owned(text.value);
  char** list = nullptr;
  int count = 0;
  std::string title;
  if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list) {
    if (count > 0 && list[0]) title = list[0];
    XFreeStringList(list);
  }
  return title;
}

bool is_hidden(Display* display, Window window) {
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  for (unsigned long atom : property_list(display, window, state, XA_ATOM)) {
    if (atom == hidden) return true;
  }
  return false;
}

std::vector<unsigned long> client_list(Display* display) {
  Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
  return property_list(display, DefaultRootWindow(display), clients, XA_WINDOW);
}

}  // namespace

std::vector<RawMonitor> enumerate_monitors() {
  x11::DisplayConnection connection;
  Display* display = connection.get();
  if (!display) return {};
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base) ||
      !XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105) {
    return {};
  }
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  if (!info) return {};
  std::vector<RawMonitor> found;
  for (int i = 0; i < count; ++i) {
    found.push_back({info[i].x, info[i].y, info[i].width, info[i].height, info[i].primary != 0});
  }
  XRRFreeMonitors(info);
  // Windows always has exactly one primary monitor; an X server need not name one (Xvfb
  // never does). The first monitor RandR reports then stands in for it.
  bool any_primary = false;
  for (const RawMonitor& monitor : found) any_primary = any_primary || monitor.primary;
  if (!any_primary && !found.empty()) found.front().primary = true;
  return found;
}

std::vector<RawWindow> enumerate_windows() {
  x11::DisplayConnection connection;
  Display* display = connection.get();
  if (!display) return {};
  std::vector<RawWindow> found;
  for (unsigned long id : client_list(display)) {
    Window window = static_cast<Window>(id);
    RawWindow entry;
    XWindowAttributes attributes{};
    entry.visible =
        XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    entry.minimised = is_hidden(display, window);
    if (entry.visible && !entry.minimised) entry.title = window_title(display, window);
    found.push_back(std::move(entry));
  }
  return found;
}

std::optional<std::uint64_t> find_window_id(const std::string& title) {
  x11::DisplayConnection connection;
  Display* display = connection.get();
  if (!display) return std::nullopt;
  for (unsigned long id : client_list(display)) {
    if (window_title(display, static_cast<Window>(id)) == title) return id;
  }
  return std::nullopt;
}

}  // namespace platform
