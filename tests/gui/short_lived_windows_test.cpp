// The program's short-lived windows (area picker, countdown, control bar, click rings, result
// dialog) in the virtual desktop, each ended every way a window of the program can end: from a
// callback of its own that goes on running the event loop (as a message box's wait does),
// twice, by Tk from outside (the close button, a destroyed ancestor), and with the program's
// end. Each time its handle empties at once, its object goes once no callback of it runs, no
// timer of it runs on, and a callback it owes for a normal end is not called.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/area_picker.h"
#include "app/click_overlay.h"
#include "app/control_bar.h"
#include "app/countdown.h"
#include "app/message_queue.h"
#include "app/result_dialog.h"
#include "app/ui/ui.h"
#include "tests/gui/gui_support.h"
#include "tests/support/media.h"
#include "tests/support/temp_folder.h"

using namespace tq_ravik;
using namespace std::chrono_literals;

namespace {

constexpr platform::ScreenRect DESKTOP{0, 0, 1920, 1080};
// Longer than any of the windows' own timers (the countdown's step is the longest), so that a
// timer left running after its window would fire within it.
constexpr auto LONGER_THAN_A_STEP = 1200ms;

// What the windows owe their opener, counted.
struct Owed {
  int done = 0;     // the picker's area or the countdown's end
  int actions = 0;  // a link of the control bar or the result dialog
};

// One kind of short-lived window, opened in `root` as the program opens it.
struct Kind {
  const char* name;
  std::function<ui::Toplevel&(ui::Root& root, Owed& owed)> open;
};

class ShortLivedWindows : public ::testing::Test {
 protected:
  ShortLivedWindows() {
    video_ = folder_.file("Problem_1.mp4");
    ravik_test::make_video(video_, 64, 48, 1);
  }

  // Every kind. The result dialog is in normal mode, which starts no worker by itself: a
  // worker that went on past a case would outlive the case's folder.
  std::vector<Kind> kinds() { return kinds_in_mode(false); }

  // The same, the result dialog in support mode when `support`, where its small copy's answer
  // opens the support chat.
  std::vector<Kind> kinds_in_mode(bool support) {
    return {
        {"area picker",
         [](ui::Root& root, Owed& owed) -> ui::Toplevel& {
           return root.emplace<AreaPicker>([&owed](auto) { ++owed.done; }, DESKTOP);
         }},
        {"countdown",
         [](ui::Root& root, Owed& owed) -> ui::Toplevel& {
           return root.emplace<Countdown>(DESKTOP, [&owed] { ++owed.done; });
         }},
        {"control bar",
         [](ui::Root& root, Owed& owed) -> ui::Toplevel& {
           return root.emplace<ControlBar>(
               DESKTOP, ControlBarLinks{[] { return RecordingStatus{.elapsed_s = 1}; },
                                        [&owed] { ++owed.actions; }, [&owed] { ++owed.actions; }});
         }},
        {"click rings",
         [](ui::Root& root, Owed&) -> ui::Toplevel& {
           return root.emplace<ClickOverlay>(DESKTOP);
         }},
        {"result dialog",
         [this, support](ui::Root& root, Owed& owed) -> ui::Toplevel& {
           auto count = [&owed](const std::string&) { ++owed.actions; };
           return root.emplace<ResultDialog>(ResultDialogLinks{.support = support,
                                                               .shop = "",
                                                               .app_info = "",
                                                               .recent_refresh = [] {},
                                                               .open_path = count,
                                                               .show_in_folder = count,
                                                               .open_url = count,
                                                               .queue = queue_},
                                             video_, std::vector<std::string>{}, 1.0);
         }},
    };
  }

  // The main window's part: waits for a worker's answer and runs it on this thread.
  bool run_answer(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<QueueMessage> message;
    while (!(message = queue_->get_nowait())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    const auto* reply = std::get_if<message::Reply>(&*message);
    if (reply && reply->run) reply->run();
    return true;
  }

  ravik_test::TempFolder folder_;
  std::string video_;
  std::shared_ptr<MessageQueue> queue_ = std::make_shared<MessageQueue>();
};

// Closed from one of its own timers, which then runs the event loop on (as a message box's
// wait would) and closes it again: the window is gone at once, its timers stop with it, and
// its object waits until the callback has returned.
TEST_F(ShortLivedWindows, ClosedFromItsOwnCallbackWhileTheEventLoopRunsOn) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    gui_test::CallbackErrors errors;
    std::optional<ui::Root> root(std::in_place, ui::Root::Options{.scale = 1.0});
    tk::Interp& tk = root->interp();
    Owed owed;
    ui::Toplevel& window = kind.open(*root, owed);
    ui::Ref<ui::Toplevel> handle(window);
    const std::string path = window.path();
    bool ran = false;
    window.timers().after(0, [&] {
      window.destroy();
      EXPECT_FALSE(handle);
      EXPECT_FALSE(tk.window_exists(path));
      gui_test::pump_for(tk, LONGER_THAN_A_STEP);
      EXPECT_EQ(window.path(), path) << "the object stays while its callback runs";
      window.destroy();
      ran = true;
    });
    ASSERT_TRUE(gui_test::pump_until(tk, [&] { return ran; }));
    EXPECT_TRUE(root->children().empty()) << "the object has gone";
    gui_test::pump_for(tk, 200ms);
    EXPECT_EQ(owed.done, 0);
    EXPECT_EQ(owed.actions, 0);
    errors.expect_none();
    root.reset();
  }
}

// Closed through its handle twice, as the recording flow closes its aids: the second does
// nothing.
TEST_F(ShortLivedWindows, ClosedTwiceThroughItsHandle) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    gui_test::CallbackErrors errors;
    std::optional<ui::Root> root(std::in_place, ui::Root::Options{.scale = 1.0});
    Owed owed;
    ui::Ref<ui::Toplevel> handle(kind.open(*root, owed));
    root->interp().update();
    for (int time = 0; time < 2; ++time) {
      if (ui::Toplevel* window = handle.get()) window->destroy();
    }
    EXPECT_FALSE(handle);
    EXPECT_TRUE(root->children().empty());
    gui_test::pump_for(root->interp(), LONGER_THAN_A_STEP);
    EXPECT_EQ(owed.done, 0);
    errors.expect_none();
    root.reset();
  }
}

// Destroyed by Tk, as the close button or a destroyed ancestor does: the object follows.
TEST_F(ShortLivedWindows, DestroyedByTkFromOutside) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    gui_test::CallbackErrors errors;
    std::optional<ui::Root> root(std::in_place, ui::Root::Options{.scale = 1.0});
    Owed owed;
    ui::Toplevel& window = kind.open(*root, owed);
    ui::Ref<ui::Toplevel> handle(window);
    root->interp().update();
    root->interp().call("destroy", window.path());
    EXPECT_FALSE(handle);
    EXPECT_TRUE(root->children().empty());
    gui_test::pump_for(root->interp(), LONGER_THAN_A_STEP);
    EXPECT_EQ(owed.done, 0);
    EXPECT_EQ(owed.actions, 0);
    errors.expect_none();
    root.reset();
  }
}

// The program ends with the window open, both ways it can: the main window destroyed (the
// event loop's end) and the main window's object deleted with the window still there.
TEST_F(ShortLivedWindows, TheProgramEndsWithTheWindowOpen) {
  for (bool main_window_destroyed_first : {true, false}) {
    for (const Kind& kind : kinds()) {
      SCOPED_TRACE(std::string(kind.name) +
                   (main_window_destroyed_first ? ", main window destroyed" : ", object deleted"));
      gui_test::CallbackErrors errors;
      std::optional<ui::Root> root(std::in_place, ui::Root::Options{.scale = 1.0});
      Owed owed;
      ui::Ref<ui::Toplevel> handle(kind.open(*root, owed));
      gui_test::pump_for(root->interp(), 100ms);
      if (main_window_destroyed_first) {
        root->interp().call("destroy", ".");
        EXPECT_FALSE(handle);
      }
      root.reset();
      EXPECT_FALSE(handle);
      EXPECT_EQ(owed.done, 0);
      errors.expect_none();
    }
  }
}

// The dialog's small-copy worker answers after the dialog and the whole program's windows are
// gone: the answer reaches nothing.
TEST_F(ShortLivedWindows, AWorkersAnswerAfterTheDialogHasGoneReachesNothing) {
  for (bool program_ended : {false, true}) {
    SCOPED_TRACE(program_ended ? "the program ended" : "the dialog closed");
    gui_test::CallbackErrors errors;
    std::optional<ui::Root> root(std::in_place, ui::Root::Options{.scale = 1.0});
    Owed owed;
    std::vector<Kind> all = kinds_in_mode(true);
    auto& dialog = static_cast<ResultDialog&>(all.back().open(*root, owed));
    dialog.whatsapp();
    ASSERT_TRUE(dialog.compressing());
    dialog.destroy();
    if (program_ended) root.reset();
    ASSERT_TRUE(run_answer(120s));
    EXPECT_EQ(owed.actions, 0) << "no hand-off for a gone dialog";
    errors.expect_none();
  }
}

}  // namespace
