// The monitor menu with two monitors: the main window opens on an Xorg server with the dummy
// driver whose screen RandR splits into two monitors (Xvfb reports only one).
//
// A program of its own: Tk keeps its connection to every display it opened until the process
// ends, and reads it whenever the event loop runs, so the server must outlive every event-loop
// run of the process. Here it does: it stops after the last test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/screens.h"
#include "tests/gui/main_window_support.h"
#include "tests/support/two_monitor_server.h"

using namespace main_window_test;

// ---- Two monitors: an Xorg server on the dummy driver -------------------------------------

class TwoMonitors : public Settings {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<ravik_test::TwoMonitorServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  // The main window opens on the two-monitor server.
  TwoMonitors() : display_("DISPLAY", server_->display()) {}

  static ui::OptionMenu& monitor_menu(App& app) {
    return *find_all<ui::OptionMenu>(app.settings().area_extra()).at(0);
  }

  static std::unique_ptr<ravik_test::TwoMonitorServer> server_;
  ScopedEnv display_;
};

std::unique_ptr<ravik_test::TwoMonitorServer> TwoMonitors::server_;

TEST_F(TwoMonitors, MenuListsBothPrimaryFirstAndAStoredNumberPastTheEndPicksTheLast) {
  store({{"monitor", 3}});
  App app;
  const std::vector<std::string> names = {"Ekran 1 (əsas) — 1920×1080", "Ekran 2 — 1280×1024"};
  ASSERT_EQ(find_all<ui::OptionMenu>(app.settings().area_extra()).size(), 1u);
  EXPECT_EQ(monitor_menu(app).values(), names);
  EXPECT_EQ(app.settings().mon_names(), names);
  ASSERT_NE(app.settings().mon_var(), nullptr);
  EXPECT_EQ(app.settings().mon_var()->get(), names[1]);
  EXPECT_EQ(monitor_menu(app).get(), names[1]);
  app.settings().collect();
  EXPECT_EQ(saved()["monitor"], 1);
}

TEST_F(TwoMonitors, HandEditedNegativeOrNonNumericMonitorPreselectsTheFirst) {
  for (const SettingsJson& stored : {SettingsJson(-1), SettingsJson("birinci"), SettingsJson("")}) {
    store({{"monitor", stored}});
    App app;
    ASSERT_NE(app.settings().mon_var(), nullptr) << stored.dump();
    EXPECT_EQ(app.settings().mon_var()->get(), "Ekran 1 (əsas) — 1920×1080") << stored.dump();
  }
}

TEST_F(TwoMonitors, SwitchingAwayAndBackPreselectsTheStoredMonitorNotThePickedOne) {
  store({{"monitor", 0}});
  App app;
  monitor_menu(app).choose(1);
  EXPECT_EQ(app.settings().mon_var()->get(), "Ekran 2 — 1280×1024");
  area_selector(app).choose(REGION);
  EXPECT_TRUE(find_all<ui::OptionMenu>(app.settings().area_extra()).empty());
  area_selector(app).choose(SCREEN);
  EXPECT_EQ(app.settings().mon_var()->get(), "Ekran 1 (əsas) — 1920×1080");
  EXPECT_EQ(monitor_menu(app).get(), "Ekran 1 (əsas) — 1920×1080");
  // What is picked now is what a start of a recording saves.
  monitor_menu(app).choose(1);
  app.settings().collect();
  EXPECT_EQ(saved()["monitor"], 1);
  // Away from the screen mode the monitor menu's choice is not saved.
  monitor_menu(app).choose(0);
  area_selector(app).choose(REGION);
  app.settings().collect();
  EXPECT_EQ(saved()["monitor"], 1);
  EXPECT_EQ(saved()["area"], "region");
}

// The menu shows its placeholder, which stands for no window: nothing is stored as a title.
TEST_F(TwoMonitors, NoWindowToOfferStoresNoWindow) {
  // This server runs no window manager, so it lists no window.
  ASSERT_TRUE(ravik_core::windows_list().empty());
  store({{"area", "window"}, {"window", "Köhnə pəncərə"}});
  App app;
  auto menus = find_all<ui::OptionMenu>(app.settings().area_extra());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0]->values(), std::vector<std::string>{"(pəncərə tapılmadı)"});
  EXPECT_EQ(app.settings().win_var()->get(), "(pəncərə tapılmadı)");
  app.settings().collect();
  EXPECT_EQ(saved()["window"], "");
  EXPECT_EQ(saved()["area"], "window");
}
