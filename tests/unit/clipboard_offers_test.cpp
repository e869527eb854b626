// The pure rules under the clipboard hand-off and the support chat's address: percent-encoding
// and the X11 offers for one file.
#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/percent_encoding.h"

namespace {

// Encoding goes byte by byte over the UTF-8 input, so "ə" (bytes C9 99) comes out as "%C9%99". The
// slash stays, which lets a whole path be encoded in one call.
TEST(PercentEncode, KeepsLettersDigitsAndFiveMarksEncodesEveryOtherByte) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The case with control bytes passes its length, 3, because a plain literal would end at its
  // leading NUL.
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
  // The third slash is the path's own leading one. Only the uri-list entry ends in CRLF.
  const std::string url = "file:///home/%C3%BClvi/Videolar/Tarvelo/Ekran%201%20%282%29.mp4";
  EXPECT_EQ(offers, (std::vector<platform::ClipboardOffer>{
                        {"text/uri-list", url + "\r\n"},
                        {"x-special/gnome-copied-files", "copy\n" + url}}));
}

}  // namespace
