// Top-level windows of the widget layer: the main window (Root, which owns the toolkit)
// and further windows (Toplevel). Sizes in geometry requests are the layer's units, scaled;
// positions are screen pixels.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/toolkit.h"
#include "app/ui/widget.h"
#include "tk/command.h"
#include "tk/timers.h"

namespace tq_ravik::ui {

class Window : public Widget {
 public:
  std::string inner_color() const override { return fg_color_; }
  void set_fg_color(std::string_view color);

  void set_title(std::string_view title);
  std::string title() const;
  void set_resizable(bool width, bool height);
  // Width and height in the layer's units (multiplied by the scale factor), x and y in
  // screen pixels; what is not given stays as it is.
  void set_geometry(std::optional<int> width, std::optional<int> height,
                    std::optional<int> x = std::nullopt, std::optional<int> y = std::nullopt);
  // The same with every number in screen pixels.
  void set_geometry_px(std::optional<int> width, std::optional<int> height,
                       std::optional<int> x = std::nullopt, std::optional<int> y = std::nullopt);
  // Calls `handler` for a window-manager protocol ("WM_DELETE_WINDOW": the close button)
  // instead of Tk's default.
  void on_protocol(std::string_view protocol, std::function<void()> handler);
  void set_transient(const Window& master);
  // Sets the window icon from an icon file; throws tk::TclError when Tk cannot use it.
  void set_icon_file(const std::string& path);
  void withdraw();
  void deiconify();
  void lift();
  void update_idletasks();

  // Screen pixels.
  int root_x() const;
  int root_y() const;
  int screen_width() const;
  int screen_height() const;

  // Timers owned by this window: cancelled the moment its window is destroyed, so none runs
  // while the object waits for the callbacks on the stack to return.
  tk::Timers& timers() { return timers_; }

 protected:
  Window(Toolkit& toolkit, std::string path, std::string fg_color);
  Window(Widget& parent, std::string_view stem, std::string fg_color);
  void watch_destruction();
  void window_destroyed() override;

 private:
  std::string fg_color_;
  std::map<std::string, tk::Command, std::less<>> protocols_;
  tk::Binding destroyed_;
  tk::Timers timers_;
};

// Holds the toolkit so that it is made before, and goes after, the root window using it.
struct ToolkitOwner {
  explicit ToolkitOwner(std::optional<double> scale) : owned_toolkit(scale) {}
  Toolkit owned_toolkit;
};

// The main window ("."). Creating it starts Tcl/Tk on the calling thread; destroying it
// (Tk's "destroy .") ends main_loop. Only one per thread at a time.
class Root : private ToolkitOwner, public Window {
 public:
  struct Options {
    std::string fg_color = std::string(theme::window_bg);
    // The display's scale factor when not given.
    std::optional<double> scale{};
  };

  Root();
  explicit Root(Options options);
  ~Root() override;

  // Runs the event loop until the main window is destroyed.
  void main_loop();
};

// A further top-level window, a child of `master` in the widget tree, which owns it. Closed by
// the user or with an ancestor (Tk destroys it), its C++ object is freed too; the program's
// short-lived windows are all of this kind (docs/architecture.md, "Short-lived windows").
class Toplevel : public Window {
 public:
  struct Options {
    std::string fg_color = std::string(theme::window_bg);
    // The start of its Tk name, which is also its title until one is set.
    std::string stem = "top";
  };

  explicit Toplevel(Widget& master);
  Toplevel(Widget& master, Options options);
};

}  // namespace tq_ravik::ui
