// The main window and the start-up words, on a real Tk in the virtual desktop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/startup.h"
#include "core/constants.h"
#include "core/paths.h"
#include "core/screens.h"
#include "tests/gui/gui_support.h"
#include "tests/support/temp_folder.h"
#include "tk/dialogs.h"
#include "tk/timers.h"

using namespace tq_ravik;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using ravik_test::ScopedEnv;

// A private configuration folder, so that no test reads or writes the user's choices.
class MainWindow : public ::testing::Test {
 protected:
  // The home folder is created here because only its path exists after the initialisers. The
  // config folder is not created, so a test starts without a stored configuration unless it writes
  // one itself.
  MainWindow()
      : config_("XDG_CONFIG_HOME", (dir_ / "config").string()),
        home_("HOME", (dir_ / "home").string()) {
    fs::create_directories(dir_ / "home");
  }
  // Runs after the test body, when an App local to that body is already destroyed, so a callback
  // error raised while the window goes down still comes in time to be counted.
  void TearDown() override { errors_.expect_none(); }

  // Runs the event loop until the main window is on screen and laid out.
  static void show(App& app) {
    // A failed ASSERT in here returns from show() only. The calling test goes on, already marked
    // as failed.
    ASSERT_TRUE(gui_test::pump_until(
        app.interp(), [&] { return app.interp().call("winfo", "viewable", ".") == "1"; }));
    // Tk reports a height of 1 for a window that has not been laid out yet, so being viewable
    // alone does not mean that sizes can be read. The result of this wait is not checked.
    gui_test::pump_until(app.interp(), [&] { return app.height() > 1; });
    app.interp().update();
  }

  // The declaration order matters: dir_ is taken from temp_, and the initialisers of config_ and
  // home_ use dir_. Destruction runs in reverse, so the folder outlives everything that points
  // into it.
  ravik_test::TempFolder temp_;
  const fs::path dir_ = temp_.path();
  ScopedEnv config_, home_;
  gui_test::CallbackErrors errors_;
};

// Every label text in the widget tree, in creation order.
void collect_labels(const ui::Widget& w, std::vector<std::string>& out) {
  // Depth first: a label is added before anything inside it, and a whole subtree before the next
  // sibling. The tests below pick texts by index, so moving a label in the window's construction
  // changes what they compare.
  for (const auto& child : w.children()) {
    if (auto* label = dynamic_cast<const ui::Label*>(child.get())) out.push_back(label->text());
    collect_labels(*child, out);
  }
}

std::vector<std::string> label_texts(const ui::Widget& w) {
  std::vector<std::string> out;
  collect_labels(w, out);
  return out;
}

// Compared character for character in both normal and support mode, including the two spaces on
// each side of the middle dot.
const std::string STATUS = "Fasilə: Ctrl+Shift+P  ·  Proqram kiçildilsə də qısayollar işləyir";

}  // namespace

TEST(StartOptions, OptionWordsAreReadAsThePartSays) {
  struct Case {
    std::vector<std::string> words;
    bool support;
    std::string shop;
    std::string app_info;
  };
  // Each option is searched for on its own and takes the word after its first occurrence, whatever
  // that word is. So in {"--shop", "--app", "Kassa"} the shop becomes "--app" while "--app" still
  // yields "Kassa". An option that is the last word gives an empty text, a repeated one keeps its
  // first value, and "--destek" counts only when spelled exactly so.
  const std::vector<Case> cases = {
      {{}, false, "", ""},
      {{"--destek"}, true, "", ""},
      {{"--shop", "Mağaza", "x", "--destek"}, true, "Mağaza", ""},
      {{"--Destek"}, false, "", ""},
      {{"--DESTEK"}, false, "", ""},
      {{"--destek=1"}, false, "", ""},
      {{"-destek"}, false, "", ""},
      {{"--shop"}, false, "", ""},
      {{"--app", "Kassa 2.1", "--shop"}, false, "", "Kassa 2.1"},
      {{"--shop", "--app", "Kassa"}, false, "--app", "Kassa"},
      {{"--shop", "Bir", "--shop", "Iki"}, false, "Bir", ""},
      {{"--app", "", "--shop", "{[$x]}"}, false, "{[$x]}", ""},
      {{"extra", "--destek", "words", "--app", "A b c"}, true, "", "A b c"},
  };
  for (const Case& c : cases) {
    StartOptions o = parse_options(c.words);
    // The word list goes into each failure message, since the loop would otherwise not tell which
    // case failed.
    std::string where = ::testing::PrintToString(c.words);
    EXPECT_EQ(o.support, c.support) << where;
    EXPECT_EQ(o.shop, c.shop) << where;
    EXPECT_EQ(o.app_info, c.app_info) << where;
  }
}

// The settings variables hold these label texts, not the enum or the number, so the tests on
// stored and default choices below expect the same strings.
TEST(StartOptions, StoredChoicesPickTheirLabels) {
  using ravik_core::AreaMode;
  EXPECT_EQ(area_label(AreaMode::screen), "Bütün ekran");
  EXPECT_EQ(area_label(AreaMode::region), "Sahə seç");
  EXPECT_EQ(area_label(AreaMode::window), "Pəncərə");
  EXPECT_EQ(fps_label(60), "60 kadr (hərəkətli)");
  EXPECT_EQ(fps_label(30), "30 kadr (standart)");
}

// The height is the smaller of required and room, and x is half the free width: (1920 - 560) / 2 =
// 680. The top is a third of the free height, but no lower than room + 20 - height. For 1200 in a
// room of 1012 the height is 1012, a third of 68 gives 22, the limit gives 20, so y is 20. For 600
// in a room of 620 on a 1400 screen a third gives 266, the limit 40, so y is 40.
TEST(StartOptions, WindowPlacementFollowsTheRule) {
  struct Case {
    int required, room, screen_w, screen_h;
    Placement expected;
  };
  const std::vector<Case> cases = {
      // As high as the contents, a third of the free height down.
      {430, 1012, 1920, 1080, {560, 430, 680, 216}},
      {560, 1012, 1920, 1080, {560, 560, 680, 173}},
      // Taller than the room: as high as the room, at the top.
      {1200, 1012, 1920, 1080, {560, 1012, 680, 20}},
      {700, 700, 1366, 768, {560, 700, 403, 20}},
      // The bottom stays within the room although a third of the free height is lower.
      {600, 620, 1366, 1400, {560, 600, 403, 40}},
      // Rounding down, also below zero.
      {431, 1013, 1921, 1081, {560, 431, 680, 216}},
      {400, 532, 500, 600, {560, 400, -30, 66}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(main_window_placement(560, c.required, c.room, c.screen_w, c.screen_h), c.expected)
        << c.required << " " << c.screen_w << "x" << c.screen_h;
  }
}

TEST_F(MainWindow, NormalModeTitlesAndTexts) {
  App app;
  EXPECT_EQ(app.title(), "Tarvelo Ravik yazısı");
  std::vector<std::string> texts = label_texts(app);
  // Guards the iterator range of seven texts and the back() below, which would be undefined on a
  // shorter list.
  ASSERT_GE(texts.size(), 9u);
  // The expected size label is built from the first monitor, so the test does not depend on the
  // desktop's resolution. At 1920 by 1080 it reads "Ekran: 1920×1080".
  const ravik_core::Monitor screen = ravik_core::monitors().front();
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 7),
            (std::vector<std::string>{
                "TQ", "Ravik yazısı", "Ekranda etdiyiniz hər şey videoya yazılır", "Nəyi yazaq?",
                "Ekran: " + std::to_string(screen.w) + "×" + std::to_string(screen.h), "Səs",
                "Görünüş"}));
  EXPECT_EQ(texts.back(), STATUS);
  EXPECT_EQ(app.flow().start_button().text(), "  Yazmağa başla   (Ctrl+Shift+R)");
  EXPECT_TRUE(app.flow().start_button().enabled());
  EXPECT_EQ(app.flow().status().text(), STATUS);
  EXPECT_FALSE(app.support());
  EXPECT_EQ(app.shop(), "");
  EXPECT_EQ(app.app_info(), "");
}

TEST_F(MainWindow, SupportModeTitlesAndTexts) {
  // Braces and square brackets have a meaning in Tcl. They are used here to show that the shop and
  // program texts come back unchanged, neither read as a list nor run as a command.
  App app(true, "Mağaza {1}", "Kassa [2]");
  EXPECT_EQ(app.title(), "Tarvelo Ravik yazısı — problemi göstərin");
  std::vector<std::string> texts = label_texts(app);
  EXPECT_EQ(texts.at(1), "Problemi videoya çəkin");
  EXPECT_EQ(texts.at(2), "Problemi ekranda göstərin — video hazır olan kimi WhatsApp açılacaq");
  EXPECT_EQ(app.flow().start_button().text(), "  Yazmağa başla   (Ctrl+Shift+R)");
  EXPECT_EQ(app.flow().status().text(), STATUS);
  EXPECT_TRUE(app.support());
  EXPECT_EQ(app.shop(), "Mağaza {1}");
  EXPECT_EQ(app.app_info(), "Kassa [2]");
}

TEST_F(MainWindow, ChoicesStartFromTheStoredConfiguration) {
  // The file has to be in place before App is constructed, because the choices are read right
  // after that without running the event loop.
  fs::create_directories(dir_ / "config" / "Tarvelo");
  // Values that are not booleans count by whether they are empty or zero: 1 switches the
  // microphone on, "" switches clicks off, [0] keeps the cursor on because the list has an
  // element, and null switches the countdown off.
  std::ofstream(dir_ / "config" / "Tarvelo" / "ravik.json")
      << R"({"area": "region", "fps": 60, "sys_audio": false, "mic": 1, "clicks": "", "cursor": [0], "countdown": null})";
  App app;
  EXPECT_EQ(app.settings().area_var().get(), "Sahə seç");
  EXPECT_EQ(app.settings().fps_var().get(), "60 kadr (hərəkətli)");
  EXPECT_FALSE(app.settings().sys_var().get());
  EXPECT_TRUE(app.settings().mic_var().get());
  EXPECT_FALSE(app.settings().clicks_var().get());
  EXPECT_TRUE(app.settings().cursor_var().get());
  EXPECT_FALSE(app.settings().cd_var().get());
}

TEST_F(MainWindow, DefaultChoicesWithoutAConfigurationFile) {
  App app;
  EXPECT_EQ(app.settings().area_var().get(), "Bütün ekran");
  EXPECT_EQ(app.settings().fps_var().get(), "30 kadr (standart)");
  EXPECT_TRUE(app.settings().sys_var().get());
  EXPECT_FALSE(app.settings().mic_var().get());
  EXPECT_TRUE(app.settings().clicks_var().get());
  EXPECT_TRUE(app.settings().cursor_var().get());
  EXPECT_TRUE(app.settings().cd_var().get());
}

// No band below the contents: without recent videos the window ends under the status line.
TEST_F(MainWindow, WindowIs560WideAsHighAsItsContentsAndPlacedByTheRule) {
  App app;
  show(app);
  EXPECT_EQ(app.interp().call("wm", "resizable", "."), "0 0");
  // The height the contents ask for, which differs from height(), the size the window really has.
  // They must agree here because the contents fit the room.
  int required = app.req_height();
  EXPECT_EQ(app.width(), 560);
  EXPECT_EQ(app.height(), required);
  const int room = app.room_height();
  // Tk's largest window leaves out the frame once it knows it (else the room allows 48 for
  // it); the room leaves out the top margin besides, so the framed window ends inside the
  // screen.
  const int usable = std::stoi(app.interp().call_list({"wm", "maxsize", "."}).at(1));
  const int screen = app.screen_height();
  // On a 1080 pixel screen whose frame is not known yet the room is at most 1080 - 48 - 20 = 1012.
  // Once Tk reports a largest height of, say, 1050, it is at most 1030.
  EXPECT_LE(room, (usable < screen ? usable : screen - 48) - 20);
  // The expected place comes from the same function the table test checks with fixed numbers. What
  // is tested here is that the window applies it with its own height, room and screen size.
  Placement want =
      main_window_placement(560, required, room, app.screen_width(), app.screen_height());
  EXPECT_EQ(app.interp().call("wm", "geometry", "."), "560x" + std::to_string(required) + "+" +
                                                          std::to_string(want.x) + "+" +
                                                          std::to_string(want.y));
  const int status_bottom = app.interp().call_int({"winfo", "y", app.flow().status().path()}) +
                            app.flow().status().height();
  EXPECT_LE(app.height() - status_bottom, 6 + 4 + 16 + 2) << "an empty band under the status line";
}

TEST_F(MainWindow, ContentsTallerThanTheScreenGoToTheTopAndStayOnIt) {
  App app;
  show(app);
  // The window has an explicit geometry by now, so Tk no longer resizes it to follow its contents.
  // place_window() has to be called for the added frame to count.
  app.recent().add<ui::Frame>({.width = 10, .height = app.screen_height() + 100}).pack();
  app.place_window();
  app.interp().update();
  ASSERT_GT(app.req_height(), app.screen_height());
  // The height is cut to the room, which leaves the top at 20. With a room of 1012 on a 1920 pixel
  // wide screen the geometry is "560x1012+680+20".
  const int room = app.room_height();
  EXPECT_EQ(
      app.interp().call("wm", "geometry", "."),
      "560x" + std::to_string(room) + "+" + std::to_string((app.screen_width() - 560) / 2) + "+20");
}

TEST_F(MainWindow, MissingFfmpegShowsOneErrorBoxAfterOpeningAndTheWindowStaysUsable) {
  fs::create_directories(dir_ / "empty-path");
  // An empty folder as the whole PATH hides any installed ffmpeg. It must be set before App
  // exists, so that the window never sees the real one.
  ScopedEnv path("PATH", (dir_ / "empty-path").string());
  // Taken before the constructor, so the measured time covers building the window as well as the
  // delay before the box.
  auto opened = std::chrono::steady_clock::now();
  App app;
  std::chrono::milliseconds seen_after{0};
  // Must be set up before the event loop runs: the box is modal and would otherwise wait for an
  // answer that nobody gives.
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok", ".", [&](const std::string&) {
    seen_after = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - opened);
  });
  ASSERT_TRUE(gui_test::pump_until(app.interp(), [&] { return boxes.seen().size() == 1; }));
  EXPECT_GE(seen_after, 400ms);
  EXPECT_EQ(boxes.seen()[0].title, "Tarvelo Ravik yazısı");
  EXPECT_EQ(boxes.seen()[0].text,
            "ffmpeg.exe tapılmadı.\n\nProqramı yenidən quraşdırın və ya ffmpeg.exe faylını "
            "proqramın qovluğuna qoyun. (kod: Errno 2)");
  EXPECT_EQ(boxes.seen()[0].owner, ".");
  // Long enough for a second box to turn up if the check were repeated.
  gui_test::pump_for(app.interp(), 1500ms);
  EXPECT_EQ(boxes.seen().size(), 1u) << "shown once";
  // Still usable: the window is there and its controls answer.
  EXPECT_EQ(app.interp().call("winfo", "viewable", "."), "1");
  bool before = app.settings().clicks_var().get();
  app.interp().call("event", "generate", ".", "<Motion>");
  ui::Widget* check = nullptr;
  // A std::function, so that the lambda can call itself. The search keeps the first check box in
  // tree order, which has to be the one tied to clicks_var, since that variable is compared below.
  std::function<void(ui::Widget&)> find = [&](ui::Widget& w) {
    for (auto& c : w.children()) {
      if (auto* box = dynamic_cast<ui::CheckBox*>(c.get()); box && !check) check = box;
      find(*c);
    }
  };
  find(app);
  ASSERT_NE(check, nullptr);
  // Press and release both fall inside the widget, as in a real click. The events are handled
  // before call() returns, so the variable can be read without pumping.
  app.interp().call("event", "generate", check->path(), "<ButtonPress-1>", "-x", 2, "-y", 2);
  app.interp().call("event", "generate", check->path(), "<ButtonRelease-1>", "-x", 2, "-y", 2);
  EXPECT_NE(app.settings().clicks_var().get(), before);
}

TEST_F(MainWindow, NoErrorBoxWhenFfmpegIsThere) {
  App app;
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok");
  // The wait has to outlast the delay of the box, which the test above finds to be at least 400
  // ms. This test needs an ffmpeg that the program can find.
  gui_test::pump_for(app.interp(), 1000ms);
  EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(MainWindow, QueuePumpShowsStatusTexts) {
  App app;
  app.queue().put(message::Progress{"Hazırlanır… (1/3)"});
  // The text is waited for with the event loop running instead of being read straight after put(),
  // since it may be shown on a later turn of the loop.
  ASSERT_TRUE(gui_test::pump_until(
      app.interp(), [&] { return app.flow().status().text() == "Hazırlanır… (1/3)"; }));
  // The pump keeps running: a later item is handled too.
  app.queue().put(message::Progress{"Hazırlanır… (2/3)"});
  EXPECT_TRUE(gui_test::pump_until(
      app.interp(), [&] { return app.flow().status().text() == "Hazırlanır… (2/3)"; }));
}

TEST_F(MainWindow, ClosingWithoutARecordingDestroysTheWindow) {
  App app;
  show(app);
  // With no script given, wm protocol returns the one that is registered. An empty answer would
  // mean that Tk's default handling is still in place.
  std::string handler = app.interp().call("wm", "protocol", ".", "WM_DELETE_WINDOW");
  ASSERT_FALSE(handler.empty());
  app.interp().call(handler);  // what the window manager's close button runs
  // Only the Tk window is gone. The App object lives on to the end of the test, and main_loop()
  // must cope with that instead of hanging.
  EXPECT_FALSE(app.exists());
  app.main_loop();  // returns at once: the event loop has nothing left to run
}

TEST_F(MainWindow, UnusableIconFileBesideTheProgramIsIgnored) {
  const fs::path icon = fs::path(ravik_core::base_dir()) / "tq_ravik.ico";
  // The icon goes into the program's own folder, not the private one, so the test stops here
  // rather than overwrite and later delete a file that was already there.
  ASSERT_FALSE(fs::exists(icon));
  std::ofstream(icon) << "not an icon";
  {
    // The inner block destroys the window before the icon file is removed.
    App app;
    show(app);
    EXPECT_EQ(app.title(), "Tarvelo Ravik yazısı");
  }
  fs::remove(icon);
}

// The box stands alone, in the dark look of the program's other boxes.
TEST(SecondCopy, InformationBoxTellsTheProgramIsOpen) {
  tk::Interp tk;
  std::string shown_state;
  std::string background;
  std::string button_text;
  // The colours and the state are read while the box is up, because tell_already_running() returns
  // only after the answer, when the box can no longer be asked.
  gui_test::MessageBoxAnswerer boxes(tk, ".ok", ".", [&](const std::string& box) {
    shown_state = tk.call("wm", "state", ".");
    background = tk.call(box, "cget", "-background");
    button_text = tk.call("ttk::style", "lookup", "TButton", "-foreground");
  });
  tell_already_running(tk, 1.0);
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].title, "Tarvelo Ravik yazısı");
  EXPECT_EQ(boxes.seen()[0].text, "Proqram artıq açıqdır (aşağıdakı paneldə).");
  EXPECT_EQ(shown_state, "withdrawn") << "no main window behind the box";
  EXPECT_EQ(background, "#151c18");
  EXPECT_EQ(button_text, "#e9f0ec");
}

// Tk's own dialogs speak Azerbaijani and wear the program's dark colours on X11.
TEST_F(MainWindow, MessageBoxesAndTheFolderDialogHaveAzerbaijaniButtons) {
  App app;
  show(app);
  struct Case {
    std::function<void()> open;
    std::string dialog;
    std::vector<std::string> buttons;
    std::string answer;
    std::vector<std::string> texts;
  };
  // Each open function blocks until its dialog is answered and checks what a refusal returns:
  // false for the question, an empty path for the folder choice. The button paths are appended to
  // the dialog's path and are internal names of Tk's own dialog scripts, so they depend on the Tk
  // library in use.
  const std::vector<Case> cases = {
      {[&] { EXPECT_FALSE(tk::ask_yes_no(app.interp(), ".", "Sil", "Video silinsin?")); },
       gui_test::message_box(),
       {".yes", ".no"},
       ".no",
       {"Bəli", "Xeyr"}},
      {[&] { tk::show_error(app.interp(), ".", "Sil", "Fayl tapılmadı"); },
       gui_test::message_box(),
       {".ok"},
       ".ok",
       {"OK"}},
      {[&] { tk::show_info(app.interp(), ".", "Ravik", "Hazırdır"); },
       gui_test::message_box(),
       {".ok"},
       ".ok",
       {"OK"}},
      {[&] {
         EXPECT_EQ(
             tk::choose_directory(app.interp(), ".", dir_.string(), "Videolar hara yazılsın?"), "");
       },
       ".__tk_choosedir",
       {".contents.f2.ok", ".contents.f2.cancel", ".contents.f2.lab"},
       ".contents.f2.cancel",
       {"OK", "Ləğv et", "Seçilən:"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    std::string background;
    // Created anew for each case and before c.open(), so answered() counts this dialog alone and
    // the answer is ready when the modal call starts.
    gui_test::DialogAnswerer answerer(
        app.interp(), c.dialog, c.answer, [&](const std::string& dialog) {
          for (const std::string& b : c.buttons)
            texts.push_back(app.interp().call(dialog + b, "cget", "-text"));
          background = app.interp().call(dialog, "cget", "-background");
        });
    c.open();
    EXPECT_EQ(answerer.answered(), 1) << c.dialog;
    EXPECT_EQ(texts, c.texts) << c.dialog;
    EXPECT_EQ(background, "#151c18") << c.dialog;
  }
}
