// The file on the clipboard as the X11 build hands it over: the offers go to the window
// toolkit's clipboard, which serves them to other programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clipboard.h"
#include "tests/support/temp_folder.h"

namespace {

// The platform call as the X11 build runs it, with a toolkit that records what it is offered.
class FileOnClipboard : public ::testing::Test {
 protected:
  bool copy(const std::string& path, bool taken = true) {
    return platform::copy_file_to_clipboard(path, {}, [&](const auto& o) {
      offered_ = o;
      ++calls_;
      return taken;
    });
  }
  std::vector<platform::ClipboardOffer> offered_;
  int calls_ = 0;
};

TEST_F(FileOnClipboard, RelativePathIsOfferedAsAbsolute) {
  ravik_test::TempFolder dir;
  ravik_test::ScopedCurrentFolder here(dir.path());
  ASSERT_TRUE(copy("sub/../video.mp4"));
  const std::string absolute = (std::filesystem::current_path() / "video.mp4").string();
  EXPECT_EQ(offered_, platform::file_offers(absolute));
}

TEST_F(FileOnClipboard, AnswerIsTheToolkitsAndTheFileNeedNotExist) {
  EXPECT_TRUE(copy("/nowhere/missing.mp4", true));
  EXPECT_FALSE(copy("/nowhere/missing.mp4", false));
  EXPECT_EQ(calls_, 2);
  EXPECT_FALSE(platform::copy_file_to_clipboard("/tmp/a.mp4", {}, nullptr))
      << "no toolkit clipboard: nothing can take the file";
}

}  // namespace
