// Runs tests of this test program again at another display scale: in a virtual desktop of
// their own (scripts/desktop-env) of a given size, whose font renderer's DPI is set as
// desktops set it, through Xft.dpi. Tk and the font renderer read the DPI once per process, so
// each scale needs a process of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"

namespace gui_test {

struct ScaledRun {
  int dpi = 96;                              // 96 is 100 %, 144 is 150 %
  std::string screen = "1920x1080";          // the desktop's size
  std::string filter;                        // which tests run (gtest's filter)
  std::map<std::string, std::string> env{};  // more environment for the copy
};

// Whether the tests passed in the copy.
inline bool run_scaled_copy(const ScaledRun& run) {
  ravik_test::TempFolder folder;
  const std::string resources = folder.file("resources");
  std::ofstream(resources) << "Xft.dpi: " << run.dpi << "\n";
  std::map<std::string, std::string> env = run.env;
  // Read by the font renderer and the program alike, after the server's own resources.
  env["XENVIRONMENT"] = resources;
  ravik_test::TestProcess copy(
      {std::string(RAVIK_SOURCE_DIR) + "/scripts/desktop-env", "--size", run.screen, "--",
       std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + run.filter},
      env, {.own_group = true});
  const int status = copy.wait();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace gui_test
