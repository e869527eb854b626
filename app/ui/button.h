// A rounded button of the widget layer: text, an image left of the text or alone, its own
// colour and hover colour, and a disabled state that ignores clicks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/ui/canvas_widget.h"
#include "app/ui/image.h"
#include "app/ui/theme.h"

namespace tq_ravik::ui {

// What a disabled button of colour `fg_color` is painted in, in front of `behind`.
std::string disabled_fill(std::string_view fg_color, std::string_view behind);

class Button : public CanvasWidget {
 public:
  struct Options {
    std::string text{};
    // Shown left of the text, or alone when the text is empty; none: text only.
    std::shared_ptr<Image> image{};
    // In units; the button grows when its contents need more.
    int width = theme::button_width;
    int height = theme::button_height;
    int corner_radius = theme::button_corner_radius;
    int border_width = 0;
    std::string fg_color = std::string(theme::button_fg);
    std::string hover_color = std::string(theme::button_hover);
    std::string border_color = std::string(theme::button_border);
    std::string text_color = std::string(theme::text);
    std::string text_color_disabled = std::string(theme::text_disabled);
    Font font{};
    bool enabled = true;
    std::function<void()> command{};
  };

  Button(Widget& parent, Options options);

  const std::string& text() const { return options_.text; }
  void set_text(std::string_view text);
  bool enabled() const { return options_.enabled; }
  void set_enabled(bool enabled);
  void set_colors(std::string_view fg_color, std::string_view hover_color);
  void set_image(std::shared_ptr<Image> image);
  void set_command(std::function<void()> command);
  const std::shared_ptr<Image>& image() const { return options_.image; }
  // The colour the button is painted in now: its hover colour while the pointer is on it,
  // its faded colour while it is disabled.
  std::string shown_color() const;

  // What a click does: the command, when the button is enabled.
  void invoke();

 protected:
  void paint() override;
  void on_click(const tk::Event&) override { invoke(); }

 private:
  void update_size();
  int content_width() const;

  Options options_;
};

}  // namespace tq_ravik::ui
