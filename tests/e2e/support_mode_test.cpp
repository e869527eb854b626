// Support mode through the real program: after a recording, the result dialog makes the
// small copy by itself, offers it on the clipboard and opens the vendor's support chat with
// the greeting in the browser (a stand-in opener on PATH), then the small file's folder.
#include <gtest/gtest.h>

#include "tests/e2e/program_run.h"
#include "tests/support/test_process.h"

namespace ravik_e2e {
namespace {

// The build settings the program was made with (the CMake cache of this build).
std::string cache_value(const std::string& name) {
  std::ifstream cache(std::string(RAVIK_BINARY_DIR) + "/CMakeCache.txt");
  for (std::string line; std::getline(cache, line);) {
    if (line.starts_with(name + ":")) return line.substr(line.find('=') + 1);
  }
  return "";
}

TEST_F(ProgramRun, SupportModeHandsTheSmallCopyToWhatsApp) {
  configure({{"countdown", false}});
  start({"--destek", "--shop", "Bakı Market", "--app", "Kassa 2.1 (test)"});
  first_toggle();
  wait_for_capture();
  ASSERT_TRUE(ravik_test::wait_for_window("^bar", 30));
  record_for(2);
  ASSERT_NE(stop_and_wait_for_result(), 0u);

  std::vector<std::string> files = videos();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(fs::path(files[0]).filename().string().starts_with("Problem_")) << files[0];
  const std::string small = files[0].substr(0, files[0].size() - 4) + "_kicik.mp4";
  const std::string url = "https://" + cache_value("RAVIK_WA_HOST") + "/" +
                          cache_value("RAVIK_VENDOR_WA") +
                          "?text=Salam%21%20Bak%C4%B1%20Market%20%E2%80%94%20problemin%20videosunu"
                          "%20g%C3%B6nd%C9%99rir%C9%99m%20%28Kassa%202.1%20%28test%29%29.%20";
  ASSERT_TRUE(ravik_test::wait_until([&] { return !opened().empty(); }, 300))
      << "the chat was not opened";
  shot("support-result");
  EXPECT_EQ(opened().front(), url);
  // Then the small file's folder: the session bus of the virtual desktop has no file manager,
  // so the folder itself is opened.
  EXPECT_TRUE(ravik_test::wait_until([&] { return opened().size() >= 2; }, 60));
  EXPECT_EQ(opened().at(1), videos_.string());
  EXPECT_TRUE(fs::exists(small));
  EXPECT_GT(ravik_test::probe_media(small).width, 0);
  EXPECT_EQ(ravik_test::shell_output(
                "timeout 30 xclip -o -selection clipboard -t text/uri-list 2>/dev/null"),
            "file://" + small + "\r\n");
}

}  // namespace
}  // namespace ravik_e2e
