// Helpers for tests that drive real Tk windows in the virtual desktop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ui/window.h"
#include "tests/support/x_input.h"
#include "tk/interp.h"
#include "tk/timers.h"

namespace gui_test {

// The errors of Tk callbacks (which the program only reports) collected while this lives.
class CallbackErrors {
 public:
  CallbackErrors() {
    tq_ravik::tk::set_callback_error_handler(
        [this](const std::string& message) { messages_.push_back(message); });
  }
  ~CallbackErrors() { tq_ravik::tk::set_callback_error_handler(nullptr); }
  CallbackErrors(const CallbackErrors&) = delete;
  CallbackErrors& operator=(const CallbackErrors&) = delete;

  bool empty() const { return messages_.empty(); }
  std::size_t size() const { return messages_.size(); }
  const std::string& operator[](std::size_t i) const { return messages_.at(i); }

  // A test failure naming the first error, when there was one.
  void expect_none() const { EXPECT_TRUE(messages_.empty()) << messages_.front(); }

 private:
  std::vector<std::string> messages_;
};

// A main window of the test's own (at the scale 1), withdrawn, for the windows under test to be
// opened in; real pointer and keyboard input through the X server, and every callback error
// failing the test.
class TkDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { tk_.call("wm", "withdraw", "."); }
  void TearDown() override {
    // A test that failed half-way may have left a button pressed for the next one.
    for (int button : {1, 3}) input_.button_up(button);
    errors_.expect_none();
  }

  tq_ravik::ui::Root root_{tq_ravik::ui::Root::Options{.scale = 1.0}};
  tq_ravik::tk::Interp& tk_ = root_.interp();
  ravik_test::XInput input_;
  CallbackErrors errors_;
};

// Runs the event loop until `done` holds or `timeout` passes; tells whether it held.
inline bool pump_until(tq_ravik::tk::Interp& tk, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!tk.do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs the event loop for a while, for checks that something does NOT happen.
inline void pump_for(tq_ravik::tk::Interp& tk, std::chrono::milliseconds duration) {
  pump_until(
      tk, [] { return false; }, duration);
}

// The path of Tk's message box over the window `owner` ("." for the main window).
inline std::string message_box(const std::string& owner = ".") {
  return (owner == "." ? "" : owner) + ".__tk__messagebox";
}

// Presses a button of a Tk dialog each time the dialog is on screen, as a user would: the
// dialog at `dialog` (a message box, the folder dialog), the button by its path below it
// (".ok", ".contents.f2.cancel"); a dialog without that button gets ".ok". `look` sees the
// dialog on screen before the press. It answers while it lives and the event loop runs,
// including the modal wait of the call that opened the dialog.
class DialogAnswerer {
 public:
  using Look = std::function<void(const std::string& dialog)>;

  DialogAnswerer(tq_ravik::tk::Interp& tk, std::string dialog, std::string button, Look look = {})
      : tk_(tk), dialog_(std::move(dialog)), button_(std::move(button)), look_(std::move(look)) {
    timers_.after(0, [this] { watch(); });
  }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  // The button for the dialogs still to come.
  void answer_with(std::string button) { button_ = std::move(button); }
  // How many times the dialog has been answered.
  int answered() const { return answered_; }

 private:
  void watch() {
    if (tk_.window_exists(dialog_) && tk_.call("winfo", "viewable", dialog_) == "1") {
      if (look_) look_(dialog_);
      ++answered_;
      tk_.call(dialog_ + (tk_.window_exists(dialog_ + button_) ? button_ : ".ok"), "invoke");
    }
    timers_.after(10, [this] { watch(); });
  }

  tq_ravik::tk::Interp& tk_;
  std::string dialog_;
  std::string button_;
  Look look_;
  int answered_ = 0;
  tq_ravik::tk::Timers timers_;
};

// Tk's folder dialog over the main window ".".
inline const std::string FOLDER_DIALOG = ".__tk_choosedir";

// The folder the folder dialog `dialog` shows now.
inline std::string folder_dialog_at(tq_ravik::tk::Interp& tk, const std::string& dialog) {
  return tk.call("set", "::tk::dialog::file::" + tk.call("winfo", "name", dialog) + "(selectPath)");
}

// The names the folder dialog lists, in its order, as it draws them.
inline std::vector<std::string> folder_dialog_names(tq_ravik::tk::Interp& tk,
                                                    const std::string& dialog) {
  const std::string icons =
      tk.call("set", "::tk::dialog::file::" + tk.call("winfo", "name", dialog) + "(icons)");
  std::vector<std::string> names;
  const int count = tk.call_int({icons, "index", "end"});
  for (int i = 0; i < count; ++i) names.push_back(tk.call(icons, "get", i));
  return names;
}

// Selects the listed folder `name` as a click on it does; false when it is not listed.
inline bool select_in_folder_dialog(tq_ravik::tk::Interp& tk, const std::string& dialog,
                                    const std::string& name) {
  const std::vector<std::string> names = folder_dialog_names(tk, dialog);
  const auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) return false;
  const std::string icons =
      tk.call("set", "::tk::dialog::file::" + tk.call("winfo", "name", dialog) + "(icons)");
  tk.call(icons, "selection", "set", static_cast<int>(at - names.begin()));
  return true;
}

// What a message box showed: its title, its text, its icon ("::tk::icons::error") and the
// window it stands over.
struct ShownBox {
  std::string title, text, icon, owner;
};

inline ShownBox read_message_box(tq_ravik::tk::Interp& tk, const std::string& box) {
  return {tk.call("wm", "title", box), tk.call(box + ".msg", "cget", "-text"),
          tk.call(box + ".bitmap", "cget", "-image"), tk.call("wm", "transient", box)};
}

// Answers every message box over `owner` with `button` (".ok", ".yes", ".no"; ".ok" where a
// box has no such button) and keeps what each one showed; `look` sees each box first.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer(tq_ravik::tk::Interp& tk, std::string button, const std::string& owner = ".",
                     DialogAnswerer::Look look = {})
      : look_(std::move(look)),
        answerer_(tk, message_box(owner), std::move(button), [this, &tk](const std::string& box) {
          seen_.push_back(read_message_box(tk, box));
          if (look_) look_(box);
        }) {}

  void answer_with(std::string button) { answerer_.answer_with(std::move(button)); }
  // The boxes answered so far, in order.
  const std::vector<ShownBox>& seen() const { return seen_; }

 private:
  DialogAnswerer::Look look_;
  std::vector<ShownBox> seen_;
  DialogAnswerer answerer_;
};

}  // namespace gui_test
