// A frame of the widget layer: a container whose background is a rounded, optionally
// bordered box, or transparent (it then shows its parent's background).
#pragma once

#include <string>

#include "app/ui/theme.h"
#include "app/ui/widget.h"
#include "tk/command.h"

namespace tq_ravik::ui {

class Frame : public Widget {
 public:
  struct Options {
    // In units; 0 means "as the contents need". Used when pack propagation is off or the
    // frame is empty.
    int width = 0;
    int height = 0;
    int corner_radius = theme::frame_corner_radius;
    int border_width = 0;
    std::string fg_color = std::string(theme::frame_fg);  // or ui::transparent
    std::string border_color = std::string(theme::frame_border);
  };

  Frame(Widget& parent, Options options);
  std::string inner_color() const override { return fg_; }

 protected:
  void children_gone() override;

 private:
  void paint(int width, int height);

  Options options_;
  std::string outer_;
  std::string fg_;
  std::string canvas_;
  tk::Binding configure_;
};

}  // namespace tq_ravik::ui
