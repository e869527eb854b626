// A row of mutually exclusive segments in one rounded bar, bound to a string variable that
// holds the chosen segment's text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/canvas_widget.h"
#include "app/ui/theme.h"
#include "tk/variable.h"

namespace tq_ravik::ui {

class SegmentedButton : public CanvasWidget {
 public:
  struct Options {
    std::vector<std::string> values{};
    // Holds the chosen value; a new variable when not given.
    std::shared_ptr<tk::StringVar> variable{};
    // Called with the value whenever the user chooses a segment.
    std::function<void(const std::string&)> command{};
    int width = theme::button_width;
    int height = theme::button_height;
    int corner_radius = theme::button_corner_radius;
    int border_width = theme::segmented_border;
    Font font{};
    std::string fg_color = std::string(theme::segmented_fg);
    std::string selected_color = std::string(theme::accent);
    std::string selected_hover_color = std::string(theme::accent_hover);
    std::string unselected_color = std::string(theme::segmented_fg);
    std::string unselected_hover_color = std::string(theme::segmented_unselected_hover);
    std::string text_color = std::string(theme::text);
  };

  SegmentedButton(Widget& parent, Options options);
  ~SegmentedButton() override;

  const std::shared_ptr<tk::StringVar>& variable() const { return variable_; }
  std::string get() const { return variable_->get(); }
  // As the user would: selects the segment with this value and calls the command.
  void choose(const std::string& value);

 protected:
  void paint() override;
  void on_click(const tk::Event& event) override;
  void on_motion(const tk::Event& event) override;
  void on_hover_change() override;

 private:
  int segment_at(int x) const;

  Options options_;
  std::shared_ptr<tk::StringVar> variable_;
  tk::Variable::WatchId watch_ = 0;
  int hovered_segment_ = -1;
};

}  // namespace tq_ravik::ui
