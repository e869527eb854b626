// What all widgets of one main window share: the Tcl interpreter, the display's scale
// factor, the font family and the cache of painted shapes.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/widget.h"
#include "tk/interp.h"
#include "tk/photo.h"

namespace tq_ravik::ui {

class Toolkit {
 public:
  // Starts Tcl/Tk on this thread. `scale`: the display's scale factor when not given.
  explicit Toolkit(std::optional<double> scale = std::nullopt);
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  tk::Interp& interp() const { return *interp_; }
  double scale() const { return scale_; }
  // A smaller scale for the widgets made from now on, where the display's would not fit the
  // screen. Fonts keep following it exactly: Tk's scaling stays the display's.
  void set_scale(double scale) { scale_ = scale; }
  int px(double units) const;
  const std::string& font_family() const { return font_family_; }

  // A Tk font description for `font`, scaled.
  std::string font(const Font& font) const;
  // Screen pixels that `text` takes in `font`, and the height of one line.
  int text_width(const Font& font, std::string_view text) const;
  int line_height(const Font& font) const;
  // Units (rounded up) that the widest of `texts` takes in `font`: what a widget whose text
  // changes among them needs so that it neither grows nor cuts.
  int widest_text_units(const Font& font, std::initializer_list<std::string_view> texts) const;

  // The photo of a painted shape: painted by `paint` the first time `key` is asked for,
  // reused afterwards. The key must describe everything `paint` depends on.
  const tk::Photo& shape(const std::string& key, const std::function<tk::Pixels()>& paint);

 private:
  std::unique_ptr<tk::Interp> interp_;
  double scale_ = 1;
  std::string font_family_;
  std::map<std::string, std::unique_ptr<tk::Photo>> shapes_;
};

}  // namespace tq_ravik::ui
