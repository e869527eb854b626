// The pure rules under the clipboard hand-off and the support chat's address: percent-encoding
// and the X11 offers for one file.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clipboard.h"
#include "platform/percent_encoding.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(PercentEncode, KeepsLettersDigitsAndFiveMarksEncodesEveryOtherByte) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"AZaz09_.-~/", "AZaz09_.-~/"},
      {" ", "%20"},
      {"!", "%21"},
      {"()", "%28%29"},
      {"—", "%E2%80%94"},
      {"ö", "%C3%B6"},
      {"ə", "%C9%99"},
      {"&=?#+%", "%26%3D%3F%23%2B%25"},
      {"a\nb\tc", "a%0Ab%09c"},
      {"'\"\\:;,@$", "%27%22%5C%3A%3B%2C%40%24"},
      {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
      {"🎥", "%F0%9F%8E%A5"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::percent_encode(c.in), c.out) << c.in;
}

TEST(FileOffers, UriListAndFileManagerCopyForOneAbsolutePath) {
  std::vector<platform::ClipboardOffer> offers =
      platform::file_offers("/home/ülvi/Videolar/Tarvelo/Ekran 1 (2).mp4");
  const std::string url = "file:///home/%C3%BClvi/Videolar/Tarvelo/Ekran%201%20%282%29.mp4";
  EXPECT_EQ(offers, (std::vector<platform::ClipboardOffer>{
                        {"text/uri-list", url + "\r\n"},
                        {"x-special/gnome-copied-files", "copy\n" + url}}));
}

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
