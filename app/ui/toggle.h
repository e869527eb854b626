// Switches and check boxes: an on/off indicator with a text to its right, bound to a
// boolean variable. A click anywhere on the widget flips it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ui/canvas_widget.h"
#include "app/ui/theme.h"
#include "tk/variable.h"

namespace tq_ravik::ui {

class Toggle : public CanvasWidget {
 public:
  ~Toggle() override;

  const std::shared_ptr<tk::BoolVar>& variable() const { return variable_; }
  bool get() const { return variable_->get(); }
  void set(bool on) { variable_->set(on); }
  // As the user would: flips the value and calls the command.
  void toggle();

 protected:
  struct Common {
    std::string text{};
    std::shared_ptr<tk::BoolVar> variable{};
    std::function<void()> command{};
    Font font{};
    std::string text_color{};
  };
  Toggle(Widget& parent, std::string_view stem, Common common, int indicator_width,
         int indicator_height);

  // The indicator's picture for the given state, in screen pixels of the sizes given above.
  virtual const tk::Photo& indicator(bool on, bool hover) = 0;

  void paint() override;
  void on_click(const tk::Event&) override { toggle(); }

 private:
  Common common_;
  std::shared_ptr<tk::BoolVar> variable_;
  tk::Variable::WatchId watch_ = 0;
  int indicator_width_, indicator_height_;
};

class Switch : public Toggle {
 public:
  struct Options {
    std::string text{};
    std::shared_ptr<tk::BoolVar> variable{};  // a new one when not given
    std::function<void()> command{};          // called whenever the user flips it
    Font font{};
    int switch_width = theme::switch_width;
    int switch_height = theme::switch_height;
    std::string on_color = std::string(theme::accent);
    std::string off_color = std::string(theme::switch_off);
    std::string knob_color = std::string(theme::switch_knob);
    std::string knob_hover_color = std::string(theme::switch_knob_hover);
    std::string text_color = std::string(theme::text);
  };

  Switch(Widget& parent, Options options);

 protected:
  const tk::Photo& indicator(bool on, bool hover) override;

 private:
  Options options_;
};

class CheckBox : public Toggle {
 public:
  struct Options {
    std::string text{};
    std::shared_ptr<tk::BoolVar> variable{};  // a new one when not given
    std::function<void()> command{};          // called whenever the user flips it
    Font font{};
    int box_size = theme::checkbox_size;
    int corner_radius = theme::checkbox_corner_radius;
    int border_width = theme::checkbox_border_width;
    std::string fg_color = std::string(theme::accent);  // the box when checked
    std::string hover_color = std::string(theme::accent_hover);
    std::string border_color = std::string(theme::checkbox_border);
    std::string checkmark_color = std::string(theme::checkmark);
    std::string text_color = std::string(theme::text);
  };

  CheckBox(Widget& parent, Options options);

 protected:
  const tk::Photo& indicator(bool on, bool hover) override;

 private:
  Options options_;
};

}  // namespace tq_ravik::ui
