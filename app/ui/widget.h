// The base of every widget of the themed layer, and how widgets are laid out.
//
// Widgets form a tree that mirrors Tk's: a parent owns its children. Create a child with
// parent.add<ui::Label>({...options...}) (or emplace<T>(args...) for classes built on the
// widgets); the reference returned stays valid until the child or an ancestor is destroyed.
// destroy() and destroy_children() remove the Tk windows at once and free the C++ objects as
// soon as no callback is running any more, so a button may destroy itself from its command.
// Whatever may still want a widget after it could have gone (a timer of another object, a
// worker's answer) holds a Ref to it, never a pointer.
//
// Sizes, paddings, wrap lengths and font sizes given to the layer are its units: pixels
// before display scaling. The layer multiplies them by the display's scale factor
// (Toolkit::scale). Queries (req_width, root_x, ...) answer in screen pixels.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/theme.h"
#include "tk/interp.h"

namespace tq_ravik::ui {

class Toolkit;

// Space before and after a widget: one number for both sides, or a pair {before, after}.
struct Pad {
  Pad(int both = 0) : before(both), after(both) {}
  Pad(int before_units, int after_units) : before(before_units), after(after_units) {}
  int before;
  int after;
};

enum class Side { top, bottom, left, right };
enum class Fill { none, x, y, both };

// Tk's pack, in the layer's units. anchor is a Tk anchor ("w", "e", "center", "nw", ...);
// empty means Tk's default (center).
struct PackOptions {
  Side side = Side::top;
  Fill fill = Fill::none;
  bool expand = false;
  std::string anchor{};
  Pad padx{};
  Pad pady{};
};

// Tk's place; x and y in the layer's units.
struct PlaceOptions {
  double relx = 0;
  double rely = 0;
  int x = 0;
  int y = 0;
  std::string anchor = "nw";
};

// Tk's grid; sticky as Tk spells it ("ew", "nsew", ...).
struct GridOptions {
  int row = 0;
  int column = 0;
  int rowspan = 1;
  int columnspan = 1;
  std::string sticky{};
  Pad padx{};
  Pad pady{};
};

// A font of the layer's family: size in the layer's units (pixels before scaling).
struct Font {
  double size = theme::font_size;
  bool bold = false;
};

class Widget {
 public:
  virtual ~Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  Toolkit& toolkit() const { return *toolkit_; }
  tk::Interp& interp() const;
  const std::string& path() const { return path_; }
  Widget* parent() const { return parent_; }

  // The colour behind this widget's children: what a child with a transparent background
  // shows.
  virtual std::string inner_color() const = 0;

  // Units to screen pixels.
  int px(double units) const;

  template <class W>
  W& add(typename W::Options options) {
    return adopt(std::make_unique<W>(*this, std::move(options)));
  }
  template <class W, class... Args>
  W& emplace(Args&&... args) {
    return adopt(std::make_unique<W>(*this, std::forward<Args>(args)...));
  }

  void pack(const PackOptions& options = {});
  void place(const PlaceOptions& options);
  void grid(const GridOptions& options);
  void pack_forget();
  // Off: the widget keeps its own width and height instead of its children's.
  void pack_propagate(bool on);
  void grid_columnconfigure(int column, int weight, std::string_view uniform = "");

  // Screen pixels.
  int req_width() const;
  int req_height() const;
  int width() const;
  int height() const;
  bool exists() const;

  // Destroys the Tk window now; the C++ object goes once the running callbacks return. Once
  // called, nothing may touch the widget but a Ref (the object may be gone at once).
  void destroy();
  void destroy_children();
  const std::vector<std::unique_ptr<Widget>>& children() const { return children_; }

  // Lives as long as the widget's window: what a Ref watches.
  std::weak_ptr<const bool> life() const { return life_; }

 protected:
  // A child of `parent`, at a fresh path made from `stem`; the subclass creates the Tk window.
  Widget(Widget& parent, std::string_view stem);
  // The tree's root, at an existing path.
  Widget(Toolkit& toolkit, std::string path);

  // Tk destroyed this widget's window by itself (a top-level window closed by the user):
  // drop the C++ side too.
  void forget_destroyed_window();
  bool destroying() const { return destroying_; }
  // Called after destroy_children emptied the widget.
  virtual void children_gone() {}
  // Called once, when the widget's window is destroyed while its object lives on: destroy(),
  // or Tk destroying a top-level window. Not from the destructor.
  virtual void window_destroyed() {}
  // Frees every child at once, without waiting for running callbacks (the root's last act).
  void delete_children_now() { children_.clear(); }

 private:
  template <class W>
  W& adopt(std::unique_ptr<W> child) {
    W& ref = *child;
    children_.push_back(std::move(child));
    return ref;
  }
  std::unique_ptr<Widget> release(Widget* child);
  void destroy_window();
  // The window is gone or going: Refs empty, window_destroyed runs; once only.
  void mark_destroyed();

  Toolkit* toolkit_;
  std::weak_ptr<tk::InterpState> state_;
  Widget* parent_ = nullptr;
  std::string path_;
  bool destroying_ = false;
  std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
  std::vector<std::unique_ptr<Widget>> children_;
};

// A handle on a widget that does not keep it: empty from the moment the widget's window is
// destroyed, whoever destroyed it (a callback of its own, the user, its parent, the program's
// end). For a top-level window that is at once; a widget inside one empties when its object
// goes.
//
//   ui::Ref<ControlBar> bar_{app.emplace<ControlBar>(...)};
//   if (ControlBar* bar = bar_.get()) bar->destroy();
template <class W>
class Ref {
 public:
  Ref() = default;
  explicit Ref(W& widget) : widget_(&widget), life_(widget.life()) {}

  // The widget, or null once its window is gone.
  W* get() const { return life_.expired() ? nullptr : widget_; }
  explicit operator bool() const { return get() != nullptr; }

 private:
  W* widget_ = nullptr;
  std::weak_ptr<const bool> life_;
};

}  // namespace tq_ravik::ui
