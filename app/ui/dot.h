// A round, filled dot of one colour (the control bar's record dot), drawn antialiased.
#pragma once

#include <string>
#include <string_view>

#include "app/ui/canvas_widget.h"

namespace tq_ravik::ui {

class Dot : public CanvasWidget {
 public:
  struct Options {
    int diameter = 12;  // units
    std::string color = std::string(theme::dot_color);
  };

  Dot(Widget& parent, Options options);

  const std::string& color() const { return options_.color; }
  void set_color(std::string_view color);

 protected:
  void paint() override;

 private:
  Options options_;
};

}  // namespace tq_ravik::ui
