// Every size follows the display scale exactly once: at 100 %, 125 %, 150 % and 200 % (the
// font renderer's DPI 96, 120, 144 and 192, set as desktops set it, through Xft.dpi) texts and
// controls of every window grow by the scale, within 5 %. And on a screen too small for the
// main window at the display's scale, the window is built at a scale at which its settings
// and start button fit.
//
// Each scale is measured by a copy of this test program of its own (tests/gui/scaled_copy.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/control_bar.h"
#include "app/result_dialog.h"
#include "platform/display_scale.h"
#include "tests/gui/main_window_support.h"
#include "tests/gui/scaled_copy.h"
#include "tests/support/temp_folder.h"

using namespace tq_ravik;
using namespace main_window_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Sizes = std::map<std::string, double>;

constexpr const char* MEASURE_TO = "RAVIK_SCALE_MEASURE_TO";

// One scale's sizes, in screen pixels, written by the measuring copy.
class MeasureOneScale : public PrivateFolders {
 protected:
  std::vector<std::string> videos() {
    std::vector<std::string> paths;
    fs::create_directories(dir_.path() / "videos");
    for (const char* name : {"Ekran_2025-01-02_10-11-12.mp4", "Ekran_2025-01-02_10-15-40.mp4",
                             "Problem_2025-01-03_09-00-01.mp4", "Ekran_2025-01-03_17-45-59.mp4"}) {
      paths.push_back(dir_.file(std::string("videos/") + name));
      std::ofstream(paths.back()) << std::string(1536, 'v');
    }
    return paths;
  }

  static int req_width(tk::Interp& tk, const std::string& path) {
    return tk.call_int({"winfo", "reqwidth", path});
  }
  static int req_height(tk::Interp& tk, const std::string& path) {
    return tk.call_int({"winfo", "reqheight", path});
  }
  static ui::Label& label(const ui::Widget& root, const std::string& text) {
    for (ui::Label* l : find_all<ui::Label>(root))
      if (l->text() == text) return *l;
    throw std::runtime_error("no label " + text);
  }
};

TEST_F(MeasureOneScale, Sizes) {
  const char* out = std::getenv(MEASURE_TO);
  if (!out) GTEST_SKIP() << "run by TextsAndControlsGrowByTheScale";
  const std::vector<std::string> paths = videos();
  configure({{"recent", paths}, {"area", "window"}, {"mic", true}});
  App app;
  tk::Interp& tk = app.interp();
  ASSERT_TRUE(gui_test::pump_until(tk, [&] { return tk.call("winfo", "viewable", ".") == "1"; }));
  tk.update();
  ASSERT_DOUBLE_EQ(app.scale(), platform::display_scale()) << "the screen holds the window";

  Sizes s;
  s["main window width"] = tk.call_int({"winfo", "width", "."});
  s["heading text"] = label(app, "Ravik yazısı").req_width();
  s["subtitle text"] = label(app, "Ekranda etdiyiniz hər şey videoya yazılır").req_width();
  s["status text"] = app.flow().status().req_width();
  s["recent caption text"] = label(app, "Son videolar").req_width();
  s["start button height"] = app.flow().start_button().req_height();
  s["area selector height"] = find_all<ui::SegmentedButton>(app).at(0)->req_height();
  const std::vector<ui::Switch*> switches = find_all<ui::Switch>(app);
  s["sound switch with its text"] = switches.at(0)->req_width();
  const std::vector<ui::CheckBox*> boxes = find_all<ui::CheckBox>(app);
  s["check box with its text"] = boxes.at(0)->req_width();
  s["check box height"] = boxes.at(0)->req_height();
  s["folder button width"] = button_with_text(app, "Qovluq")->req_width();
  s["message box text"] =
      tk.call_int({"font", "measure", "TkCaptionFont", "Video silinsin? Bu video silinəcək."});

  ResultDialog& dialog =
      app.emplace<ResultDialog>(ResultDialogLinks{}, paths.front(), std::vector<std::string>{}, 75);
  tk.update();
  s["result dialog width"] = req_width(tk, dialog.path());
  s["result dialog height"] = req_height(tk, dialog.path());
  s["result heading text"] = label(dialog, "Video hazırdır").req_width();

  ControlBar& bar =
      app.emplace<ControlBar>(platform::ScreenRect{0, 0, 1920, 1080}, ControlBarLinks{});
  tk.update();
  s["control bar width"] = req_width(tk, bar.path());
  s["control bar height"] = req_height(tk, bar.path());
  s["control bar time text"] = req_width(tk, bar.time());
  bar.destroy();
  dialog.destroy();

  std::ofstream file(out);
  for (const auto& [name, size] : s) file << size << " " << name << "\n";
}

// Runs the measuring copy at `dpi`, on a screen as large as that scale is made for, and reads
// what it wrote.
Sizes measure_at(int dpi) {
  ravik_test::TempFolder folder;
  const std::string sizes = folder.file("sizes");
  EXPECT_TRUE(gui_test::run_scaled_copy({.dpi = dpi,
                                         .screen = dpi > 144 ? "3840x2160" : "1920x1080",
                                         .filter = "MeasureOneScale.Sizes",
                                         .env = {{MEASURE_TO, sizes}}}))
      << "measuring at " << dpi << " dpi";
  Sizes s;
  std::ifstream in(sizes);
  double size = 0;
  std::string name;
  while (in >> size && std::getline(in >> std::ws, name)) s[name] = size;
  return s;
}

// On a screen too small for the main window at its display's scale, in every panel state:
// the settings and the start button show whole, inside the screen; recent rows only whole.
TEST_F(MeasureOneScale, SmallScreen) {
  if (!std::getenv(MEASURE_TO)) GTEST_SKIP() << "run by SettingsAndStartButtonFitASmallScreen";
  configure({{"recent", videos()}, {"area", "screen"}, {"mic", false}});
  App app;
  tk::Interp& tk = app.interp();
  ASSERT_TRUE(gui_test::pump_until(tk, [&] { return tk.call("winfo", "viewable", ".") == "1"; }));
  EXPECT_LT(app.scale(), platform::display_scale());
  auto& area = *find_all<ui::SegmentedButton>(app).at(0);
  auto& mic = *find_all<ui::Switch>(app).at(1);
  for (const std::string& choice : {SCREEN, WINDOW, REGION}) {
    area.choose(choice);
    for (bool on : {false, true}) {
      if (mic.get() != on) mic.toggle();
      tk.update();
      const std::string state = choice + (on ? ", microphone" : "");
      const int screen_bottom = app.screen_height();
      const int window_bottom = app.root_y() + app.height();
      EXPECT_LE(window_bottom, screen_bottom) << state;
      EXPECT_EQ(app.height(), app.req_height()) << state << ": the window is cut";
      ui::Button& go = app.flow().start_button();
      EXPECT_EQ(go.height(), go.req_height()) << state;
      EXPECT_LE(tk.call_int({"winfo", "rooty", go.path()}) + go.height(), window_bottom) << state;
    }
  }
  std::ofstream(std::getenv(MEASURE_TO)) << app.scale() << "\n";
}

TEST(Scale, SettingsAndStartButtonFitASmallScreen) {
  ravik_test::TempFolder folder;
  const std::string scale = folder.file("scale");
  EXPECT_TRUE(gui_test::run_scaled_copy({.dpi = 144,
                                         .screen = "1280x720",
                                         .filter = "MeasureOneScale.SmallScreen",
                                         .env = {{MEASURE_TO, scale}}}));
  double fitted = 0;
  std::ifstream(scale) >> fitted;
  EXPECT_GT(fitted, 0.6) << "readable still";
  EXPECT_LT(fitted, 1.5);
}

TEST(Scale, TextsAndControlsGrowByTheScale) {
  const Sizes base = measure_at(96);
  ASSERT_FALSE(base.empty());
  for (int dpi : {120, 144, 192}) {
    const double scale = dpi / 96.0;
    const Sizes scaled = measure_at(dpi);
    ASSERT_EQ(scaled.size(), base.size()) << dpi << " dpi";
    for (const auto& [name, size] : base) {
      const double grown = scaled.at(name) / size;
      EXPECT_NEAR(grown, scale, 0.05 * scale)
          << name << " at " << dpi << " dpi: " << size << " → " << scaled.at(name) << " px";
    }
  }
}

}  // namespace
