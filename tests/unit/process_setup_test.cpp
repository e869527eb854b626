// What the process sets up before its first window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/startup.h"

namespace fs = std::filesystem;

TEST(ProcessSetup, TkLibrariesBesideTheProgramAreUsedOnlyWhenThere) {
  const fs::path dir = fs::temp_directory_path() / ("ravik-setup-" + std::to_string(getpid()));
  fs::create_directories(dir / "ffmpeg");
  unsetenv("TCL_LIBRARY");
  unsetenv("TK_LIBRARY");

  platform::use_bundled_tk_libraries(dir.string());
  EXPECT_FALSE(platform::env_var("TCL_LIBRARY").has_value());
  EXPECT_FALSE(platform::env_var("TK_LIBRARY").has_value());

  fs::create_directories(dir / "tcl");
  platform::use_bundled_tk_libraries(dir.string());
  EXPECT_EQ(platform::env_var("TCL_LIBRARY"), (dir / "tcl").string());
  EXPECT_FALSE(platform::env_var("TK_LIBRARY").has_value());

  fs::create_directories(dir / "tk");
  platform::use_bundled_tk_libraries(dir.string());
  EXPECT_EQ(platform::env_var("TK_LIBRARY"), (dir / "tk").string());

  unsetenv("TCL_LIBRARY");
  unsetenv("TK_LIBRARY");
  fs::remove_all(dir);
}

TEST(ProcessSetup, ProgramArgumentsLeaveOutTheProgramsOwnName) {
  char program[] = "tq_ravik";
  char shop[] = "--shop";
  char name[] = "Mağaza \"Bakı\"";
  char* argv[] = {program, shop, name, nullptr};
  EXPECT_EQ(platform::program_arguments(3, argv),
            (std::vector<std::string>{"--shop", "Mağaza \"Bakı\""}));
  EXPECT_TRUE(platform::program_arguments(1, argv).empty());
}
