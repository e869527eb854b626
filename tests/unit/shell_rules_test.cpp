// The text rules behind the shell hand-offs: Windows' normal form of a path, Explorer's
// command line, file URIs and the D-Bus call of the file manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell.h"

namespace {

TEST(WindowsNormalPath, FollowsTheTextualRule) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {R"(C:\Users\Aygün\Videos\Tarvelo\Ekran_1.mp4)",
       R"(C:\Users\Aygün\Videos\Tarvelo\Ekran_1.mp4)"},
      // Forward slashes become backslashes.
      {"C:/Users/a/Videos/x.mp4", R"(C:\Users\a\Videos\x.mp4)"},
      {R"(C:\Users/a\Videos/x.mp4)", R"(C:\Users\a\Videos\x.mp4)"},
      // Repeated separators collapse, "." goes, ".." takes the component before it.
      {R"(C:\\a\\\b\.\c\..\d.mp4)", R"(C:\a\b\d.mp4)"},
      {R"(C:\a\b\..\..\c.mp4)", R"(C:\c.mp4)"},
      {"C:/a/./././b", R"(C:\a\b)"},
      // Nothing above the root: a ".." there is dropped.
      {R"(C:\..\..\a.mp4)", R"(C:\a.mp4)"},
      {R"(\..\a)", R"(\a)"},
      // A relative path keeps the ".." it cannot resolve.
      {"a/../../b", R"(..\b)"},
      {R"(..\..\x)", R"(..\..\x)"},
      {"a/..", "."},
      {"", "."},
      {".", "."},
      // The drive alone, a drive-relative path and a trailing separator.
      {"C:", "C:"},
      {"C:a/../b", "C:b"},
      {"C:/", R"(C:\)"},
      {R"(C:\a\b\)", R"(C:\a\b)"},
      // Blanks are plain characters.
      {"C:/Tarvelo videolar/Ekran 1.mp4", R"(C:\Tarvelo videolar\Ekran 1.mp4)"},
      // A network path keeps its leading pair of separators and its share.
      {R"(\\nas\videos\a\..\b.mp4)", R"(\\nas\videos\b.mp4)"},
      {"//nas/videos//b.mp4", R"(\\nas\videos\b.mp4)"},
      {R"(\\nas\videos\..\b.mp4)", R"(\\nas\videos\b.mp4)"},
      // Device and long-path prefixes are meant literally.
      {R"(\\?\C:\a\..\b)", R"(\\?\C:\a\..\b)"},
      {R"(\\.\pipe\x)", R"(\\.\pipe\x)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::windows_normal_path(c.in), c.out) << c.in;
  }
}

TEST(ExplorerCommandLine, SelectsTheFileInNormalFormQuotedWhenItHasBlanks) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {R"(C:\Users\a\Videos\Tarvelo\Ekran_1.mp4)",
       R"(explorer /select, C:\Users\a\Videos\Tarvelo\Ekran_1.mp4)"},
      {R"(C:\Users\a\Tarvelo videolar\Ekran_1.mp4)",
       R"(explorer /select, "C:\Users\a\Tarvelo videolar\Ekran_1.mp4")"},
      {"C:/Users/a/Videos/x.mp4", R"(explorer /select, C:\Users\a\Videos\x.mp4)"},
      {"C:/a\tb/x.mp4", "explorer /select, \"C:\\a\tb\\x.mp4\""},
      {R"(\\nas\ortaq qovluq\x.mp4)", R"(explorer /select, "\\nas\ortaq qovluq\x.mp4")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::explorer_select_command_line(c.in), c.out) << c.in;
  }
}

TEST(FileUri, EncodesEverythingButUnreservedCharactersAndSlashes) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"/home/a/Videos/Ekran_1.mp4", "file:///home/a/Videos/Ekran_1.mp4"},
      {"/home/a/Tarvelo videolar/x.mp4", "file:///home/a/Tarvelo%20videolar/x.mp4"},
      {"/tmp/a,b;c%d#e?f", "file:///tmp/a%2Cb%3Bc%25d%23e%3Ff"},
      {"/tmp/Aygün.mp4", "file:///tmp/Ayg%C3%BCn.mp4"},
      {"/tmp/~x-y.z_", "file:///tmp/~x-y.z_"},
      {"/tmp/'\"", "file:///tmp/%27%22"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::file_uri(c.in), c.out) << c.in;
  }
}

TEST(ShowItemsCommand, AsksTheSessionFileManagerWithOneUri) {
  std::vector<std::string> argv = platform::show_items_command("/tmp/a,b c.mp4", 2500);
  EXPECT_EQ(argv, (std::vector<std::string>{
                      "dbus-send", "--session", "--print-reply", "--reply-timeout=2500",
                      "--type=method_call", "--dest=org.freedesktop.FileManager1",
                      "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                      "array:string:file:///tmp/a%2Cb%20c.mp4", "string:"}));
}

}  // namespace
