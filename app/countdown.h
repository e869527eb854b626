// The countdown before a recording starts: the digits 3, 2, 1 in large white type on a dark
// plate with rounded corners, always on top, centred on the area about to be recorded. The
// plate keeps its size from digit to digit.
#pragma once

#include <functional>
#include <string>

#include "app/ui/window.h"
#include "platform/desktop_window.h"
#include "tk/window.h"

namespace tq_ravik {

class Countdown : public ui::Toplevel {
 public:
  static constexpr int STEP_MS = 800;

  // Builds the countdown as a top-level window of `master` (made with
  // master.emplace<Countdown>), centred on the placement rectangle `near`, showing `from`; one
  // less every 800 ms. Once the last digit has had its time the countdown destroys itself and
  // `done` runs; a countdown destroyed otherwise calls nothing.
  Countdown(ui::Widget& master, platform::ScreenRect near, std::function<void()> done,
            int from = 3);

  // The label that shows the digit.
  const std::string& digit_label() const { return digit_label_.path(); }

 private:
  void show(int digit);

  std::function<void()> done_;
  tk::Window digit_label_;
};

}  // namespace tq_ravik
