/*
 * Wraps one Tk window per object: it forwards layout and size queries to Tk and keeps the C++
 * objects in step with the windows. A parent owns its children, and a child shares its parent's
 * toolkit and interpreter state. Destruction can start from C++ or from Tk; both ways pass through
 * mark_destroyed(), which acts once, and then take the object out of its parent and defer its
 * deletion.
 */
#include "app/ui/widget.h"

#include <algorithm>

#include "app/ui/toolkit.h"

namespace tq_ravik::ui {

namespace {

const char* side_name(Side side) {
  switch (side) {
    case Side::top:
      return "top";
    case Side::bottom:
      return "bottom";
    case Side::left:
      return "left";
    case Side::right:
      return "right";
  }
  return "top";
}

const char* fill_name(Fill fill) {
  switch (fill) {
    case Fill::none:
      return "none";
    case Fill::x:
      return "x";
    case Fill::y:
      return "y";
    case Fill::both:
      return "both";
  }
  return "none";
}

}  // namespace

Widget::Widget(Widget& parent, std::string_view stem)
    : toolkit_(parent.toolkit_),
      state_(parent.state_),
      parent_(&parent),
      path_(parent.interp().new_path(parent.path(), stem)) {}

Widget::Widget(Toolkit& toolkit, std::string path)
    : toolkit_(&toolkit), state_(toolkit.interp().state()), path_(std::move(path)) {}

Widget::~Widget() {
  destroy_window();
}

tk::Interp& Widget::interp() const {
  return toolkit_->interp();
}

int Widget::px(double units) const {
  return toolkit_->px(units);
}

void Widget::pack(const PackOptions& o) {
  tk::Words words{"pack",    path_,
                  "-side",   side_name(o.side),
                  "-fill",   fill_name(o.fill),
                  "-expand", o.expand ? 1 : 0,
                  "-padx",   tk::script({px(o.padx.before), px(o.padx.after)}),
                  "-pady",   tk::script({px(o.pady.before), px(o.pady.after)})};
  // Tk rejects an empty anchor, so the option is left out and Tk's default applies.
  if (!o.anchor.empty()) {
    words.emplace_back("-anchor");
    words.emplace_back(o.anchor);
  }
  interp().call_words(words);
}

// relx and rely are fractions of the parent and stay unscaled; x and y are units.
void Widget::place(const PlaceOptions& o) {
  interp().call("place", path_, "-relx", o.relx, "-rely", o.rely, "-x", px(o.x), "-y", px(o.y),
                "-anchor", o.anchor);
}

void Widget::grid(const GridOptions& o) {
  interp().call("grid", path_, "-row", o.row, "-column", o.column, "-rowspan", o.rowspan,
                "-columnspan", o.columnspan, "-sticky", o.sticky, "-padx",
                tk::script({px(o.padx.before), px(o.padx.after)}), "-pady",
                tk::script({px(o.pady.before), px(o.pady.after)}));
}

void Widget::pack_forget() {
  interp().call("pack", "forget", path_);
}

void Widget::pack_propagate(bool on) {
  interp().call("pack", "propagate", path_, on ? 1 : 0);
}

void Widget::grid_columnconfigure(int column, int weight, std::string_view uniform) {
  interp().call("grid", "columnconfigure", path_, column, "-weight", weight, "-uniform", uniform);
}

int Widget::req_width() const {
  return interp().call_int({"winfo", "reqwidth", path_});
}
int Widget::req_height() const {
  return interp().call_int({"winfo", "reqheight", path_});
}
// In screen pixels, not units. Tk reports 1 until the window has been laid out.
int Widget::width() const {
  return interp().call_int({"winfo", "width", path_});
}
int Widget::height() const {
  return interp().call_int({"winfo", "height", path_});
}

bool Widget::exists() const {
  Tcl_Interp* raw = tk::live_interp(state_);
  if (!raw) return false;
  try {
    return tk::call_raw(raw, {"winfo", "exists", path_}) == "1";
  } catch (const tk::TclError&) {
    return false;  // the whole application was destroyed
  }
}

void Widget::destroy() {
  destroy_window();
  if (!parent_) return;
  // The lambda holds the last reference once this function returns, so the widget is deleted when
  // the lambda is dropped. A shared_ptr is used because it can be copied along with the lambda.
  std::shared_ptr<Widget> self(parent_->release(this));
  if (self) tk::defer_until_callbacks_return([self] {});
}

void Widget::destroy_children() {
  // Each destroy() takes the child out of children_, which is what ends the loop. children_gone()
  // is called only if there was a child to remove.
  if (children_.empty()) return;
  while (!children_.empty()) children_.back()->destroy();
  children_gone();
}

// For a window that Tk has already destroyed: the same steps as destroy() without the Tk call. It
// does nothing if destruction has already begun, so the object is not released twice.
void Widget::forget_destroyed_window() {
  if (destroying_ || !parent_) return;
  mark_destroyed();
  std::shared_ptr<Widget> self(parent_->release(this));
  if (self) tk::defer_until_callbacks_return([self] {});
}

std::unique_ptr<Widget> Widget::release(Widget* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::unique_ptr<Widget>& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Widget> out = std::move(*it);
  children_.erase(it);
  return out;
}

void Widget::mark_destroyed() {
  if (destroying_) return;
  // Set before window_destroyed(), so that a nested call returns at once.
  destroying_ = true;
  life_.reset();
  window_destroyed();
}

void Widget::destroy_window() {
  mark_destroyed();
  // Goes through state_ instead of interp(), because the interpreter may be gone before the widget
  // is.
  if (Tcl_Interp* raw = tk::live_interp(state_)) {
    try {
      tk::call_raw(raw, {"destroy", path_});
    } catch (const tk::TclError&) {
      // Already gone with an ancestor: nothing to do.
    }
  }
}

}  // namespace tq_ravik::ui
