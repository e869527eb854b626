// A text label of the widget layer (Tk's own label, in the layer's fonts and colours).
#pragma once

#include <string>
#include <string_view>

#include "app/ui/theme.h"
#include "app/ui/widget.h"

namespace tq_ravik::ui {

class Label : public Widget {
 public:
  struct Options {
    std::string text{};
    Font font{};
    std::string text_color = std::string(theme::text);
    std::string fg_color = std::string(transparent);
    // Where the text sits when the label is larger than it (Tk anchor).
    std::string anchor = "center";
    // Lines longer than this many units are wrapped; 0: no wrapping.
    int wraplength = 0;
    // How wrapped lines line up: "left", "center" or "right".
    std::string justify = "center";
    // Width in average characters of the font, whatever the text; 0: as the text needs.
    int width_chars = 0;
  };

  Label(Widget& parent, Options options);
  std::string inner_color() const override { return background_; }

  std::string text() const;
  void set_text(std::string_view text);
  void set_text_color(std::string_view color);

 private:
  std::string background_;
};

}  // namespace tq_ravik::ui
