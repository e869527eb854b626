// The main window takes the global shortcuts when it opens and holds them as long as it lives.
#include <gtest/gtest.h>

#include <chrono>

#include "app/app.h"
#include "app/hotkeys.h"
#include "tests/support/shortcut_grabs.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

TEST(MainWindowHotkeys, TakenAtStartAndGivenBackWhenTheWindowGoes) {
  ravik_test::TempFolder folder;
  ravik_test::ScopedEnv config("XDG_CONFIG_HOME", folder.file("config"));
  ravik_test::ScopedEnv home("HOME", folder.path().string());
  {
    tq_ravik::App app;
    ASSERT_NE(app.hotkeys(), nullptr);
    ASSERT_TRUE(app.hotkeys()->wait_until_listening(20s));
    EXPECT_EQ(ravik_test::refused_shortcuts(), 2) << "the main window holds both shortcuts";
  }
  EXPECT_EQ(ravik_test::refused_shortcuts(), 0);
}

}  // namespace
