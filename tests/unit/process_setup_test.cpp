// What the process sets up before its first window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/startup.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

// The same folder gains tcl and then tk, with the call repeated after each step, so each variable
// is shown to depend on its own subfolder.
TEST(ProcessSetup, TkLibrariesBesideTheProgramAreUsedOnlyWhenThere) {
  ravik_test::TempFolder temp;
  const fs::path dir = temp.path();
  fs::create_directories(dir / "ffmpeg");
  // Both start unset, since a value inherited from the machine's environment would fail the
  // has_value checks below.
  ravik_test::ScopedEnv tcl("TCL_LIBRARY", std::nullopt);
  ravik_test::ScopedEnv tk("TK_LIBRARY", std::nullopt);

  platform::use_bundled_tk_libraries(dir.string());
  EXPECT_FALSE(platform::env_var("TCL_LIBRARY").has_value());
  EXPECT_FALSE(platform::env_var("TK_LIBRARY").has_value());

  // With tcl there and tk still missing, one variable is set without waiting for the other.
  fs::create_directories(dir / "tcl");
  platform::use_bundled_tk_libraries(dir.string());
  EXPECT_EQ(platform::env_var("TCL_LIBRARY"), (dir / "tcl").string());
  EXPECT_FALSE(platform::env_var("TK_LIBRARY").has_value());

  fs::create_directories(dir / "tk");
  platform::use_bundled_tk_libraries(dir.string());
  EXPECT_EQ(platform::env_var("TK_LIBRARY"), (dir / "tk").string());
}
