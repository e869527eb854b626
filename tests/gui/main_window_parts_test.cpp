// The main window's parts on their own, each in a bare window with no main window around it:
// the settings card works on the settings it is handed and says when its height may
// have changed; the recent list gives up its rows from the end, the caption with the last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/recent_list.h"
#include "app/settings_card.h"
#include "tests/gui/main_window_support.h"
#include "tests/support/temp_folder.h"

using namespace main_window_test;

namespace {

class MainWindowParts : public Settings {
 protected:
  // Widgets of `parent` that are still on screen (destroyed ones are freed later).
  static std::vector<ui::Widget*> shown(const ui::Widget& parent) {
    std::vector<ui::Widget*> out;
    for (const auto& child : parent.children())
      if (child->exists()) out.push_back(child.get());
    return out;
  }
};

TEST_F(MainWindowParts, SettingsCardWorksOnTheSettingsItIsHanded) {
  ui::Root root;
  ravik_core::Settings settings;
  settings.area = ravik_core::AreaMode::region;
  settings.fps = 60;
  settings.out_dir = (temp_.path() / "videos").string();
  int changes = 0;
  auto& card = root.emplace<SettingsCard>(settings, [&] { ++changes; });
  card.pack();
  EXPECT_EQ(card.area_var().get(), REGION);
  EXPECT_EQ(card.fps_var().get(), "60 kadr (hərəkətli)");

  // Each rebuilt panel is told, so that the window around the card can resize.
  const int built = changes;
  EXPECT_GE(built, 1);
  find_all<ui::Switch>(card).at(1)->toggle();
  EXPECT_EQ(changes, built + 1);
  find_all<ui::SegmentedButton>(card).at(0)->choose(SCREEN);
  EXPECT_EQ(changes, built + 2);

  card.cd_var().set(false);
  card.collect();
  EXPECT_EQ(settings.area, ravik_core::AreaMode::screen)
      << "collected into the settings handed over";
  EXPECT_FALSE(settings.countdown);
  EXPECT_EQ(settings.mic, !ravik_core::Settings{}.mic);
  EXPECT_EQ(ravik_core::load_config(), settings) << "and saved";
}

TEST_F(MainWindowParts, RecentListDropsRowsFromTheEndAndTheCaptionWithTheLast) {
  std::vector<std::string> paths;
  for (const char* name : {"Ekran 1.mp4", "Ekran 2.mp4"}) {
    paths.push_back((temp_.path() / name).string());
    ravik_test::write_file(paths.back(), "video");
  }
  ui::Root root;
  auto& list = root.emplace<RecentList>();
  list.pack();
  list.show(paths);
  ASSERT_EQ(shown(list).size(), 3u) << "the caption and two rows";

  EXPECT_TRUE(list.drop_last_row());
  std::vector<ui::Widget*> left = shown(list);
  ASSERT_EQ(left.size(), 2u);
  ASSERT_NE(dynamic_cast<ui::Label*>(left[0]), nullptr);
  // A row's labels: its size (made first, at the right), then its name.
  EXPECT_EQ(label_texts(*left[1]).at(1), "Ekran 1.mp4") << "the first row stays";

  EXPECT_TRUE(list.drop_last_row());
  EXPECT_TRUE(shown(list).empty()) << "no caption without rows";
  EXPECT_FALSE(list.drop_last_row());

  list.show(paths);
  EXPECT_EQ(shown(list).size(), 3u) << "a rebuild shows them all again";
}

}  // namespace
