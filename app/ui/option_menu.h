// A drop-down choice: a rounded box showing the chosen value with an arrow button on its
// right; a click opens the list of values under it. Bound to a string variable.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/canvas_widget.h"
#include "app/ui/theme.h"
#include "tk/command.h"
#include "tk/photo.h"
#include "tk/variable.h"

namespace tq_ravik::ui {

class OptionMenu : public CanvasWidget {
 public:
  struct Options {
    std::vector<std::string> values{};
    // Holds the chosen value; a new one holding the first value when not given.
    std::shared_ptr<tk::StringVar> variable{};
    // Called with the value whenever the user picks one.
    std::function<void(const std::string&)> command{};
    int width = theme::button_width;
    int height = theme::button_height;
    int corner_radius = theme::button_corner_radius;
    std::string fg_color = std::string(theme::menu_fg);
    std::string button_color = std::string(theme::menu_button);
    std::string button_hover_color = std::string(theme::menu_button_hover);
    std::string text_color = std::string(theme::text);
    std::string dropdown_fg_color = std::string(theme::dropdown_fg);
    std::string dropdown_hover_color = std::string(theme::dropdown_hover);
    std::string dropdown_text_color = std::string(theme::text);
    Font font{};
    Font dropdown_font{};
    // On: the menu grows to show the whole chosen value. Off: it keeps `width` and cuts a
    // long value with "…".
    bool dynamic_resizing = true;
  };

  OptionMenu(Widget& parent, Options options);
  ~OptionMenu() override;

  const std::shared_ptr<tk::StringVar>& variable() const { return variable_; }
  std::string get() const { return variable_->get(); }
  const std::vector<std::string>& values() const { return options_.values; }
  // The Tk menu that drops down.
  const std::string& dropdown() const { return dropdown_; }
  // The text the box shows now (the value, cut to fit when needed).
  std::string shown_text() const;

  // Shows the list of values under the menu.
  void open_dropdown();
  // As the user would: picks the value at `index` and calls the command.
  void choose(std::size_t index);

 protected:
  void paint() override;
  void on_click(const tk::Event&) override { open_dropdown(); }

 private:
  void update_size();
  const tk::Photo& background(int width, int height);

  Options options_;
  std::shared_ptr<tk::StringVar> variable_;
  tk::Variable::WatchId watch_ = 0;
  std::string dropdown_;
  std::unique_ptr<tk::Photo> spacer_;
  tk::Command pick_;
};

}  // namespace tq_ravik::ui
