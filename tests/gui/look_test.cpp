// Every window and state of the program on the virtual desktop, checked for widgets that are
// cut off or squashed: the main window in each panel state with 0, 1 and 4 recent videos and
// in support mode, the area picker, the countdown, the control bar recording and paused, the
// click rings, the main window while a video is prepared, the result dialog with each of its
// messages, and Tk's message boxes and folder dialog.
//
// Every text is drawn at the size it asks for: a font's line is about as high as its size says
// (a text scaled twice for the display would be half as high again).
//
// The suite runs at the desktop's display scale, and again at 150 % and 200 % on the screens
// those scales are made for (LookAtEveryScale). With RAVIK_E2E_SHOTS naming a folder, each
// state is also saved there as a picture of the screen (scripts/screenshots takes the set at
// 100 %, 150 % and 200 %).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/area_picker.h"
#include "app/click_overlay.h"
#include "app/control_bar.h"
#include "app/countdown.h"
#include "app/result_dialog.h"
#include "app/startup.h"
#include "app/ui/toolkit.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/main_window_support.h"
#include "tests/gui/scaled_copy.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"
#include "tests/support/x_input.h"
#include "tk/dialogs.h"

using namespace tq_ravik;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class Look : public main_window_test::PrivateFolders {
 protected:
  // `count` video files, one of them with a long name.
  std::vector<std::string> videos(std::size_t count) {
    const std::vector<std::string> names = {
        "Ekran_2025-01-02_10-11-12.mp4",
        "Ekran_2025-01-02_10-15-40_müştəri_problemi_kassa_proqramında_çap_düyməsi_işləmir.mp4",
        "Problem_2025-01-03_09-00-01.mp4", "Ekran_2025-01-03_17-45-59.mp4"};
    std::vector<std::string> paths;
    fs::create_directories(dir_.path() / "videos");
    for (std::size_t i = 0; i < count; ++i) {
      paths.push_back(dir_.file("videos/" + names[i]));
      std::ofstream(paths.back()) << std::string(1536 * (i + 1), 'v');
    }
    return paths;
  }

  static bool pump_until(App& app, const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = 60s) {
    return gui_test::pump_until(app.interp(), done, timeout);
  }

  // Saves the screen as <RAVIK_E2E_SHOTS>/<name>.png, once everything is drawn (`settle`:
  // how long the event loop runs first; timers wait while the picture is taken).
  void shot(tk::Interp& tk, const std::string& name, std::chrono::milliseconds settle = 250ms) {
    const char* folder = std::getenv("RAVIK_E2E_SHOTS");
    if (!folder) return;
    gui_test::pump_for(tk, settle);
    tk.update_idletasks();
    fs::create_directories(folder);
    const std::string file = (fs::path(folder) / (name + ".png")).string();
    ravik_test::TestProcess import({"import", "-window", "root", file}, {}, {.quiet = true});
    EXPECT_EQ(import.wait(), 0) << "import " << file;
  }

  // Every label and drawn widget of the window at `top` and everything in it is as large as
  // it asks to be and lies inside its parent: nothing is cut off or squashed.
  static void expect_whole(tk::Interp& tk, const std::string& top, const std::string& state) {
    tk.update();
    // The window manager gives the window the size it asked for in its own time, late on a busy
    // machine; until then what is inside is squeezed.
    gui_test::pump_until(tk, [&] {
      return tk.call_int({"winfo", "width", top}) >= tk.call_int({"winfo", "reqwidth", top}) &&
             tk.call_int({"winfo", "height", top}) >= tk.call_int({"winfo", "reqheight", top});
    });
    tk.update();
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
      for (const std::string& child : tk.call_list({"winfo", "children", path})) {
        if (tk.call("winfo", "ismapped", child) != "1") continue;
        if (tk.call("winfo", "toplevel", child) != top) continue;
        const std::string cls = tk.call("winfo", "class", child);
        // A frame's painted background is placed to fill it and asks for nothing.
        const bool background = child.ends_with(".background");
        if ((cls == "Label" || cls == "Canvas") && !background) {
          EXPECT_GE(tk.call_int({"winfo", "width", child}),
                    tk.call_int({"winfo", "reqwidth", child}))
              << state << ": " << child << " is narrower than it asks";
          EXPECT_GE(tk.call_int({"winfo", "height", child}),
                    tk.call_int({"winfo", "reqheight", child}))
              << state << ": " << child << " is lower than it asks";
          const int right =
              tk.call_int({"winfo", "x", child}) + tk.call_int({"winfo", "width", child});
          const int bottom =
              tk.call_int({"winfo", "y", child}) + tk.call_int({"winfo", "height", child});
          EXPECT_LE(right, tk.call_int({"winfo", "width", path})) << state << ": " << child;
          EXPECT_LE(bottom, tk.call_int({"winfo", "height", path})) << state << ": " << child;
        }
        if (cls == "Label") expect_font_in_proportion(tk, tk.call(child, "cget", "-font"), state);
        if (cls == "Canvas" && !background) {
          for (const std::string& item : tk.call_list({child, "find", "all"}))
            if (tk.call(child, "type", item) == "text")
              expect_font_in_proportion(tk, tk.call(child, "itemcget", item, "-font"), state);
        }
        walk(child);
      }
    };
    walk(top);
  }

  // A font given in pixels (a negative size) or points draws lines of about 1.0 to 1.4 times
  // its size in pixels.
  static void expect_font_in_proportion(tk::Interp& tk, const std::string& font,
                                        const std::string& state) {
    const std::vector<std::string> parts = tk::split_list(font);
    if (parts.size() < 2) return;  // a named font of Tk's own
    const double size = std::stod(parts[1]);
    const double pixels = size < 0 ? -size : size * std::stod(tk.call("tk", "scaling"));
    const double line = tk.call_int({"font", "metrics", font, "-linespace"});
    EXPECT_GE(line, pixels * 0.95) << state << ": " << font;
    EXPECT_LE(line, pixels * 1.45) << state << ": " << font << " is drawn larger than it asks";
  }

  // The sections of the settings card stand equally far below the last thing shown before
  // them (an empty panel shows nothing).
  static void expect_even_section_gaps(App& app, const std::string& state) {
    tk::Interp& tk = app.interp();
    const std::vector<std::string> parts = tk.call_list({"pack", "slaves", app.settings().path()});
    std::vector<int> gaps;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (tk.call("winfo", "class", parts[i]) != "Label") continue;
      const std::string text = tk.call(parts[i], "cget", "-text");
      if (text != "Səs" && text != "Görünüş") continue;
      std::size_t shown = i - 1;
      while (shown > 0 && tk.call_int({"winfo", "height", parts[shown]}) <= 1) --shown;
      const int above = tk.call_int({"winfo", "y", parts[shown]}) +
                        tk.call_int({"winfo", "height", parts[shown]});
      gaps.push_back(tk.call_int({"winfo", "y", parts[i]}) - above);
    }
    ASSERT_EQ(gaps.size(), 2u) << state;
    EXPECT_NEAR(gaps[0], gaps[1], 1) << state << ": above \"Səs\" and above \"Görünüş\"";
  }

  // The main window shows its settings and its start button whole, inside the screen.
  static void expect_fits_the_screen(App& app, const std::string& state) {
    tk::Interp& tk = app.interp();
    tk.update();
    const int window_bottom = app.root_y() + app.height();
    EXPECT_LE(window_bottom, app.screen_height()) << state;
    EXPECT_EQ(app.height(), app.req_height()) << state << ": the window is cut";
    ui::Button& go = app.flow().start_button();
    EXPECT_LE(tk.call_int({"winfo", "rooty", go.path()}) + go.height(), window_bottom) << state;
  }
};

TEST_F(Look, MainWindowInEveryPanelStateWithNoneOneAndFourVideos) {
  struct Panels {
    std::string area;
    bool mic;
    std::string name;
  };
  const std::vector<Panels> panels = {
      {"screen", false, "screen"}, {"region", true, "region-mic"}, {"window", true, "window-mic"}};
  for (std::size_t count : {0u, 1u, 4u}) {
    for (const Panels& p : panels) {
      configure({{"recent", videos(count)},
                 {"area", p.area},
                 {"mic", p.mic},
                 {"fps", 60},
                 {"out_dir", dir_.file("Videolar/Tarvelo/müştəri problemləri/2025")}});
      App app;
      ASSERT_TRUE(
          pump_until(app, [&] { return app.interp().call("winfo", "viewable", ".") == "1"; }));
      const std::string state = "main-" + std::to_string(count) + "-" + p.name;
      expect_whole(app.interp(), ".", state);
      expect_fits_the_screen(app, state);
      expect_even_section_gaps(app, state);
      shot(app.interp(), state);
    }
  }
  configure({{"recent", videos(1)}});
  App support(true, "Bakı Market", "Kassa 2.1");
  ASSERT_TRUE(
      pump_until(support, [&] { return support.interp().call("winfo", "viewable", ".") == "1"; }));
  expect_whole(support.interp(), ".", "support");
  shot(support.interp(), "main-support");
}

// One whole recording of a dragged area: picker, countdown, bar, rings, pause, preparing,
// the result dialog and its messages, and the boxes on top of it.
TEST_F(Look, EveryWindowOfARecording) {
  // Preparing a video of a few seconds is over before it can be pictured: every ffmpeg run
  // but the screen capture itself waits two seconds first, so the state stays on screen.
  const std::string ffmpeg = ravik_core::ffmpeg_path();
  ASSERT_FALSE(ffmpeg.empty());
  fs::create_directories(dir_.path() / "slow-bin");
  const fs::path slow = dir_.path() / "slow-bin" / "ffmpeg";
  std::ofstream(slow)
      << "#!/bin/sh\ncase \" $* \" in *\" x11grab \"*) ;; *) sleep 2 ;; esac\nexec '" << ffmpeg
      << "' \"$@\"\n";
  fs::permissions(slow, fs::perms::owner_all);
  ravik_test::ScopedEnv path("PATH",
                             (dir_.path() / "slow-bin").string() + ":" + std::getenv("PATH"));

  configure({{"area", "region"},
             {"countdown", true},
             {"clicks", true},
             {"mic", false},
             {"sys_audio", false},
             {"recent", videos(2)}});
  App app;
  ravik_test::XInput input;
  ASSERT_TRUE(pump_until(app, [&] { return app.interp().call("winfo", "viewable", ".") == "1"; }));

  app.flow().start_recording();
  std::string picker;
  ASSERT_TRUE(pump_until(app, [&] {
    for (const std::string& w : app.interp().call_list({"winfo", "children", "."}))
      if (app.interp().call("winfo", "class", w) == "Toplevel" &&
          app.interp().call("winfo", "viewable", w) == "1")
        picker = w;
    return !picker.empty();
  }));
  // The hint stands whole on an opaque plate of its own above the veil.
  std::vector<std::string> hint_texts;
  for (const std::string& w : app.interp().call_list({"winfo", "children", picker})) {
    if (app.interp().call("winfo", "class", w) != "Toplevel") continue;
    EXPECT_EQ(app.interp().call("wm", "attributes", w, "-alpha"), "1.0");
    expect_whole(app.interp(), w, "picker hint");
    for (const std::string& part : app.interp().call_list({"winfo", "children", w}))
      if (app.interp().call("winfo", "ismapped", part) == "1")
        hint_texts.push_back(app.interp().call(part, "cget", "-text"));
  }
  EXPECT_EQ(hint_texts, std::vector<std::string>{"Yazılacaq sahəni siçanla çəkin  ·  Esc — ləğv"});
  shot(app.interp(), "picker");
  input.move(400, 300);
  input.button_down(1);
  input.move(1000, 700);
  shot(app.interp(), "picker-dragging");
  input.move(1400, 900);
  input.button_up(1);
  ASSERT_TRUE(pump_until(app, [&] { return app.flow().countdown() != nullptr; }));
  expect_whole(app.interp(), app.flow().countdown()->path(), "countdown");
  shot(app.interp(), "countdown");

  ASSERT_TRUE(
      pump_until(app, [&] { return app.flow().phase() == Phase::recording && app.flow().bar(); }));
  pump_until(
      app, [&] { return app.flow().bar()->time_text() != "00:00"; }, 5s);
  expect_whole(app.interp(), app.flow().bar()->path(), "bar recording");
  shot(app.interp(), "bar-recording");

  input.move(900, 600);
  input.button_down(1);
  const std::string canvas = app.flow().clicks()->canvas();
  ASSERT_TRUE(pump_until(app, [&] {
    return !app.interp().call_list({canvas, "find", "withtag", "ring"}).empty();
  }));
  shot(app.interp(), "click-rings", 0ms);
  input.button_up(1);

  // Some seconds of picture before the pause, so that the video has frames on a busy machine.
  pump_until(
      app, [&] { return app.flow().bar()->time_text() >= "00:03"; }, 20s);
  app.flow().toggle_pause();
  ASSERT_TRUE(pump_until(app, [&] { return app.flow().bar()->pause_text() == "Davam"; }));
  expect_whole(app.interp(), app.flow().bar()->path(), "bar paused");
  shot(app.interp(), "bar-paused");
  // Recording again, so that stopping leaves a part to prepare.
  app.flow().toggle_pause();
  ASSERT_TRUE(pump_until(app, [&] { return app.flow().bar()->pause_text() == "Fasilə"; }));
  gui_test::pump_for(app.interp(), 1s);

  // Pictured as soon as the main window is back; the event loop (which would show the
  // result) does not run while the picture is taken.
  app.flow().stop_recording();
  ASSERT_TRUE(pump_until(
      app, [&] { return app.flow().phase() == Phase::finishing; }, 10s));
  expect_whole(app.interp(), ".", "preparing");
  shot(app.interp(), "main-preparing", 300ms);
  EXPECT_TRUE(dialogs(app).empty()) << "the preparing picture shows the result";
  ASSERT_TRUE(pump_until(
      app, [&] { return app.flow().phase() == Phase::idle && !dialogs(app).empty(); }, 300s));
  ResultDialog& dialog = *dialogs(app).back();
  expect_whole(app.interp(), dialog.path(), "result");
  shot(app.interp(), "result");

  struct Message {
    std::string name, text, color;
  };
  const std::vector<Message> messages = {
      {"copied", "Kopyalandı — WhatsApp, Telegram və ya qovluqda Ctrl+V basın.", "#4ade80"},
      {"not-copied", "Kopyalanmadı — \"Qovluqda göstər\" ilə faylı özünüz götürün.", "#f59e0b"},
      {"compressing", "WhatsApp üçün kiçildilir…", "#8da096"},
      {"ready",
       "Hazırdır: Ekran_2025-01-02_10-11-12_kicik.mp4 (1.2 MB). Kopyalandı — "
       "WhatsApp-da söhbəti açıb Ctrl+V basın.",
       "#4ade80"},
      {"failed", std::string(200, 'e'), "#f59e0b"},
  };
  for (const Message& m : messages) {
    dialog.say(m.text, m.color);
    expect_whole(app.interp(), dialog.path(), "result " + m.name);
    shot(app.interp(), "result-" + m.name);
  }

  // Tk's boxes, each pictured while open and then answered.
  auto picture = [&](const std::string& name) {
    return [&, name](const std::string& open) {
      expect_whole(app.interp(), open, name);
      shot(app.interp(), name);
    };
  };
  {
    gui_test::DialogAnswerer answer(app.interp(), gui_test::message_box(dialog.path()), ".no",
                                    picture("box-question"));
    dialog.delete_video();
  }
  {
    gui_test::DialogAnswerer answer(app.interp(), gui_test::message_box(), ".ok",
                                    picture("box-error"));
    tk::show_error(app.interp(), ".", "Sil", "[Errno 2] No such file or directory: 'Ekran.mp4'");
  }
  {
    gui_test::DialogAnswerer answer(app.interp(), ".__tk_choosedir", ".contents.f2.cancel",
                                    picture("box-folder"));
    tk::choose_directory(app.interp(), ".", dir_.file("videos"), "Videolar hara yazılsın?");
  }
}

// The box a second copy of the program shows, with no main window of its own behind it.
TEST_F(Look, TheSecondCopysBox) {
  ui::Toolkit toolkit;
  gui_test::MessageBoxAnswerer box(toolkit.interp(), ".ok", ".", [&](const std::string& open) {
    expect_whole(toolkit.interp(), open, "already open");
    shot(toolkit.interp(), "box-already-open");
  });
  tell_already_running(toolkit.interp(), toolkit.scale());
  EXPECT_EQ(box.seen().size(), 1u);
}

// The suite again at 150 % and 200 %, each on the screen such a scale is made for.
TEST(LookAtEveryScale, EveryStateAt150And200Percent) {
  EXPECT_TRUE(gui_test::run_scaled_copy({.dpi = 144, .screen = "1920x1080", .filter = "Look.*"}))
      << "150 %";
  EXPECT_TRUE(gui_test::run_scaled_copy({.dpi = 192, .screen = "3840x2160", .filter = "Look.*"}))
      << "200 %";
}

}  // namespace
