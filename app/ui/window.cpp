/*
 * Turns calls on a window object into Tcl commands on its Tk path, mostly wm and winfo, so Tk
 * holds the title, size and position, while the object keeps the background colour, protocol
 * handlers, destroy binding and timers. A Toplevel creates its Tk window first and then binds
 * <Destroy> to it; the root adopts the existing "." instead. When Tk reports the end of a watched
 * window, the C++ side is dropped too.
 */
#include "app/ui/window.h"

namespace tq_ravik::ui {

namespace {

// Width and height are written only as a pair, and so are x and y: 800, 600, -8, 0 gives
// "800x600+-8+0".
std::string geometry_text(std::optional<int> width, std::optional<int> height, std::optional<int> x,
                          std::optional<int> y) {
  std::string text;
  if (width && height) text = std::to_string(*width) + "x" + std::to_string(*height);
  if (x && y) {
    // A negative offset must become "+-8", which Tk reads as 8 pixels beyond the left or top edge;
    // a plain "-8" would count from the right or bottom edge.
    auto offset = [](int v) { return (v < 0 ? "+-" : "+") + std::to_string(v < 0 ? -v : v); };
    text += offset(*x) + offset(*y);
  }
  return text;
}

}  // namespace

Window::Window(Toolkit& toolkit, std::string path, std::string fg_color)
    : Widget(toolkit, std::move(path)), fg_color_(std::move(fg_color)) {}

// Only sets up the path and colour; the Tk window does not exist until the subclass creates it.
Window::Window(Widget& parent, std::string_view stem, std::string fg_color)
    : Widget(parent, stem), fg_color_(std::move(fg_color)) {}

void Window::watch_destruction() {
  destroyed_ = tk::Binding(interp(), path(), "<Destroy>", [this](const tk::Event& event) {
    // A top-level window's binding also sees the destruction of everything inside it.
    if (event.widget == path()) forget_destroyed_window();
  });
}

void Window::window_destroyed() {
  timers_.cancel_all();
}

void Window::set_fg_color(std::string_view color) {
  fg_color_ = color;
  interp().call(path(), "configure", "-background", color);
}

void Window::set_title(std::string_view title) {
  interp().call("wm", "title", path(), title);
}

std::string Window::title() const {
  return interp().call("wm", "title", path());
}

void Window::set_resizable(bool width, bool height) {
  interp().call("wm", "resizable", path(), width ? 1 : 0, height ? 1 : 0);
}

void Window::set_geometry(std::optional<int> width, std::optional<int> height, std::optional<int> x,
                          std::optional<int> y) {
  // Only the size is scaled: at a factor of 1.5, a width of 400 becomes 600, while x and y pass
  // through unchanged.
  if (width) width = px(*width);
  if (height) height = px(*height);
  set_geometry_px(width, height, x, y);
}

void Window::set_geometry_px(std::optional<int> width, std::optional<int> height,
                             std::optional<int> x, std::optional<int> y) {
  interp().call("wm", "geometry", path(), geometry_text(width, height, x, y));
}

void Window::on_protocol(std::string_view protocol, std::function<void()> handler) {
  tk::Command command(interp(), std::move(handler));
  // Tk is given the new command's name before the map overwrites the protocol's previous Command,
  // so Tk no longer refers to the old handler when that object is replaced.
  interp().call("wm", "protocol", path(), protocol, command.name());
  protocols_.insert_or_assign(std::string(protocol), std::move(command));
}

void Window::set_transient(const Window& master) {
  interp().call("wm", "transient", path(), master.path());
}

void Window::set_icon_file(const std::string& file) {
  interp().call("wm", "iconbitmap", path(), file);
}

void Window::withdraw() {
  interp().call("wm", "withdraw", path());
}
void Window::deiconify() {
  interp().call("wm", "deiconify", path());
}
void Window::lift() {
  interp().call("raise", path());
}
void Window::update_idletasks() {
  // Runs the pending idle work of the whole interpreter, not just this window's.
  interp().update_idletasks();
}

int Window::root_x() const {
  return interp().call_int({"winfo", "rootx", path()});
}
int Window::root_y() const {
  return interp().call_int({"winfo", "rooty", path()});
}
int Window::screen_width() const {
  return interp().call_int({"winfo", "screenwidth", path()});
}
int Window::screen_height() const {
  return interp().call_int({"winfo", "screenheight", path()});
}

Root::Root() : Root(Options{}) {}

Root::Root(Options options)
    : ToolkitOwner(options.scale), Window(owned_toolkit, ".", options.fg_color) {
  interp().call(".", "configure", "-background", options.fg_color);
}

Root::~Root() {
  // Children first, while the interpreter they talk to still exists.
  delete_children_now();
}

void Root::main_loop() {
  // If the window is already destroyed, this returns without entering the event loop.
  if (exists()) interp().main_loop();
}

Toplevel::Toplevel(Widget& master) : Toplevel(master, Options{}) {}

Toplevel::Toplevel(Widget& master, Options options)
    : Window(master, options.stem, options.fg_color) {
  interp().call("toplevel", path(), "-background", options.fg_color);
  // Must follow the toplevel command, since Tk can bind only to a window that exists.
  watch_destruction();
}

}  // namespace tq_ravik::ui
