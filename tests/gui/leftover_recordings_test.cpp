// The main window taking over recordings cut short: at its start a leftover folder becomes a
// video at the head of the recent list, named in the status line, and a folder that gives no
// video is named in a box, once: the next start says nothing more of it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/leftover_recordings.h"
#include "app/texts.h"
#include "tests/gui/main_window_support.h"
#include "tests/support/media.h"

namespace main_window_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* MADE = "Yarımçıq qalmış yazıdan video hazırlandı: ";

class Leftovers : public PrivateFolders {
 protected:
  Leftovers() {
    configure({});
    fs::create_directories(videos_);
  }

  fs::path leftover(const std::string& name) {
    fs::create_directories(videos_ / name);
    return videos_ / name;
  }

  // Runs the event loop until the start's take-over has ended and its answer is handled.
  static void wait_for_take_over(App& app) {
    ASSERT_TRUE(gui_test::pump_until(
        app.interp(), [&] { return !app.leftovers().busy(); }, 120s));
    gui_test::pump_for(app.interp(), 500ms);
  }

  const fs::path videos_ = dir_.path() / "videos";
};

TEST_F(Leftovers, AVideoFromALeftoverHeadsTheRecentListAndTheStatusLineSaysSo) {
  const fs::path older = dir_.path() / "older.mp4";
  ravik_test::make_video(older.string(), 64, 48, 1);
  configure({{"recent", {older.string()}}});
  const fs::path folder = leftover(".yazilir_081500000000");
  ravik_test::make_video((folder / "v1.mkv").string(), 320, 240, 2);

  App app;
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok");
  ASSERT_NO_FATAL_FAILURE(wait_for_take_over(app));

  const std::string status = app.flow().status().text();
  ASSERT_TRUE(status.starts_with(MADE)) << status;
  const std::string name = status.substr(std::string(MADE).size());
  EXPECT_TRUE(name.starts_with("Ekran_") && name.ends_with("_08-15-00.mp4")) << name;
  const fs::path video = videos_ / name;
  EXPECT_TRUE(fs::exists(video));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(app.stored_settings().recent,
            (std::vector<std::string>{video.string(), older.string()}));
  const SettingsJson stored =
      SettingsJson::parse(ravik_test::read_file(dir_.path() / "config" / "Tarvelo" / "ravik.json"));
  EXPECT_EQ(stored["recent"][0], video.string()) << "saved";
  std::vector<std::string> rows = label_texts(app.recent());
  EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << "shown in the list";
  EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(Leftovers, AFolderThatGivesNoVideoIsNamedInABoxOnce) {
  const fs::path broken = leftover(".yazilir_091500000000");
  ravik_test::write_file(broken / "v1.mkv", std::string(5000, 'z'));
  {
    App app;
    gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok");
    ASSERT_NO_FATAL_FAILURE(wait_for_take_over(app));
    ASSERT_TRUE(gui_test::pump_until(app.interp(), [&] { return boxes.seen().size() == 1; }));
    EXPECT_EQ(boxes.seen()[0].title, "Tarvelo Ravik yazısı");
    EXPECT_TRUE(boxes.seen()[0].text.starts_with("Yarımçıq qalmış yazıdan video hazırlanmadı: "))
        << boxes.seen()[0].text;
    EXPECT_NE(boxes.seen()[0].text.find(broken.string()), std::string::npos) << "names it";
    EXPECT_EQ(app.flow().status().text(), STATUS_TEXT);
  }
  EXPECT_TRUE(fs::exists(broken / "v1.mkv")) << "left as it was";
  App again;
  gui_test::MessageBoxAnswerer boxes(again.interp(), ".ok");
  ASSERT_NO_FATAL_FAILURE(wait_for_take_over(again));
  gui_test::pump_for(again.interp(), 1000ms);
  EXPECT_TRUE(boxes.seen().empty()) << "told once";
  EXPECT_TRUE(fs::exists(broken / "v1.mkv"));
}

}  // namespace
}  // namespace main_window_test
