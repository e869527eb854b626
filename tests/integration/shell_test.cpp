// The shell hand-offs against real processes: a stand-in xdg-open on PATH and a stand-in file
// manager on a session bus of the test's own, both recording what they were given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/background.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "tests/support/desktop_stand_ins.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using ravik_test::wait_until;
using Calls = std::vector<std::vector<std::string>>;

std::string search_path_with(const fs::path& first) {
  return first.string() + ":" + platform::env_var("PATH").value_or("/usr/bin:/bin");
}

class ShellHandOffs : public ::testing::Test {
 protected:
  explicit ShellHandOffs(bool with_file_manager = true)
      : file_manager_(with_file_manager),
        path_("PATH", search_path_with(xdg_open_.bin())),
        bus_("DBUS_SESSION_BUS_ADDRESS", file_manager_.bus_address()) {}

  // A video file with blanks, a comma and Azerbaijani letters in its folder and name.
  fs::path video() {
    fs::path folder = temp_.path() / "Tarvelo videolar, köhnə";
    fs::create_directories(folder);
    fs::path file = folder / "Ekran 2024-05-01_10-00-00 ğ.mp4";
    ravik_test::write_file(file, "video");
    return file;
  }

  // Every child the hand-offs started has ended and been collected: none is left running and
  // none lingers as a zombie.
  // Every hand-off has run (a late one would still read the environment the test set) and
  // left no child behind.
  bool children_collected() const {
    // Asked first: work still running could start a child just after the children were listed.
    // Both answers hold only for the moment, so callers poll this with wait_until.
    if (platform::background_work_running() != 0) return false;
    std::vector<int> servers = file_manager_.pids();
    std::vector<int> running = ravik_test::running_children();
    bool only_servers = std::all_of(running.begin(), running.end(), [&](int pid) {
      return std::find(servers.begin(), servers.end(), pid) != servers.end();
    });
    return only_servers && ravik_test::zombie_children().empty();
  }

  ravik_test::TempFolder temp_;
  ravik_test::XdgOpenStandIn xdg_open_;
  ravik_test::FileManagerStandIn file_manager_;
  ravik_test::ScopedEnv path_;
  ravik_test::ScopedEnv bus_;
};

class ShellHandOffsWithoutFileManager : public ShellHandOffs {
 protected:
  ShellHandOffsWithoutFileManager() : ShellHandOffs(false) {}
};

TEST_F(ShellHandOffs, OpenPathGivesXdgOpenThePathAsOneArgument) {
  const fs::path file = video();
  platform::open_path(file.string());
  ASSERT_TRUE(wait_until([&] { return xdg_open_.calls().size() == 1; }));
  // The outer list holds the calls, the inner one a call's arguments; a path split at its blanks
  // would show up as several arguments.
  EXPECT_EQ(xdg_open_.calls(), (Calls{{file.string()}}));
  EXPECT_TRUE(wait_until([&] { return children_collected(); }));
  // Checked only after the hand-off has ended, so a late call could not slip past.
  EXPECT_TRUE(file_manager_.calls().empty());
}

TEST_F(ShellHandOffs, RelativePathReachesXdgOpenAbsoluteSoItIsNeverReadAsAnOption) {
  ravik_test::ScopedCurrentFolder here(temp_.path());
  // No such file is made: the path is completed from the current folder whether or not it exists.
  platform::open_path("--help.mp4");
  ASSERT_TRUE(wait_until([&] { return xdg_open_.calls().size() == 1; }));
  EXPECT_EQ(xdg_open_.calls(), (Calls{{(temp_.path() / "--help.mp4").string()}}));
  EXPECT_TRUE(wait_until([&] { return children_collected(); }));
}

TEST_F(ShellHandOffs, OpenPathReturnsWhileTheOpenerStillRuns) {
  const fs::path file = video();
  // Has to come before open_path, or the opener could run to its end before the test looks.
  xdg_open_.hold();
  platform::open_path(file.string());
  // Back here while the opener has not ended: it is still waiting for its release.
  ASSERT_TRUE(wait_until([&] { return xdg_open_.holding_one(); }));
  EXPECT_TRUE(xdg_open_.calls().empty());
  xdg_open_.release();
  ASSERT_TRUE(wait_until([&] { return xdg_open_.calls().size() == 1; }));
  EXPECT_TRUE(wait_until([&] { return children_collected(); }));
}

TEST_F(ShellHandOffs, OpenUrlHandsTheAddressOverUnchanged) {
  // Holds "&", "=" and percent escapes: a shell would cut the address at "&", and decoding or
  // escaping it again would change the text.
  const std::string url = "https://wa.me/994501234567?text=Salam%2C%20d%C9%99st%C9%99k&x=1";
  platform::open_url(url);
  ASSERT_TRUE(wait_until([&] { return xdg_open_.calls().size() == 1; }));
  EXPECT_EQ(xdg_open_.calls(), (Calls{{url}}));
  EXPECT_TRUE(wait_until([&] { return children_collected(); }));
}

TEST_F(ShellHandOffs, ShowInFolderAsksTheFileManagerToShowTheFile) {
  const fs::path file = video();
  platform::show_in_folder(file.string());
  ASSERT_TRUE(wait_until([&] { return file_manager_.calls().size() == 1; }));
  EXPECT_EQ(file_manager_.calls(), (Calls{{platform::file_uri(file.string())}}));
  // Spelled out because the line above relies on file_uri itself. Each UTF-8 byte is escaped on
  // its own, so "ə" becomes %C9%99. The comma is escaped as well, since dbus-send separates the
  // items of an array with commas.
  EXPECT_EQ(
      platform::file_uri(file.string()),
      "file://" + temp_.path().string() +
          "/Tarvelo%20videolar%2C%20k%C3%B6hn%C9%99/Ekran%202024-05-01_10-00-00%20%C4%9F.mp4");
  EXPECT_EQ(file_manager_.startup_ids(), std::vector<std::string>{""});
  // The fallback would run within the same hand-off, so only after its end does an empty xdg-open
  // list prove that no folder was opened.
  ASSERT_TRUE(wait_until([&] { return children_collected(); }));
  EXPECT_TRUE(xdg_open_.calls().empty()) << "the file manager answered: no folder opened";
}

TEST_F(ShellHandOffsWithoutFileManager, ShowInFolderOpensTheFolderWhenNoFileManagerAnswers) {
  const fs::path file = video();
  platform::show_in_folder(file.string());
  ASSERT_TRUE(wait_until([&] { return xdg_open_.calls().size() == 1; }));
  // The folder is handed over, not the file, which xdg-open would start playing.
  EXPECT_EQ(xdg_open_.calls(), (Calls{{file.parent_path().string()}}));
  EXPECT_TRUE(wait_until([&] { return children_collected(); }));
}

// The file manager is on the bus and could answer, but without dbus-send nothing can ask it, so
// its list stays empty and the folder is opened instead. The inner PATH guard ends with the test
// body, which is why the body waits for the hand-off to finish first.
TEST_F(ShellHandOffs, ShowInFolderOpensTheFolderWhenDbusSendIsMissing) {
  // Only the stand-in xdg-open is left to be found.
  ravik_test::ScopedEnv bare_path("PATH", xdg_open_.bin().string());
  const fs::path file = video();
  platform::show_in_folder(file.string());
  ASSERT_TRUE(wait_until([&] { return xdg_open_.calls().size() == 1; }));
  EXPECT_EQ(xdg_open_.calls(), (Calls{{file.parent_path().string()}}));
  EXPECT_TRUE(file_manager_.calls().empty());
  EXPECT_TRUE(wait_until([&] { return children_collected(); }));
}

TEST_F(ShellHandOffs, MissingOpenerIsIgnored) {
  // An empty folder as the whole PATH hides both xdg-open and dbus-send, so each of the three
  // hand-offs fails to start its program.
  fs::create_directories(temp_.path() / "empty");
  ravik_test::ScopedEnv bare_path("PATH", (temp_.path() / "empty").string());
  const fs::path file = video();
  platform::open_path(file.string());
  platform::open_url("https://example.invalid/");
  platform::show_in_folder(file.string());
  // With no call to wait for, this is the only sign that the hand-offs have run; the check after
  // it would otherwise pass too early.
  EXPECT_TRUE(wait_until([&] { return children_collected(); }));
  EXPECT_TRUE(xdg_open_.calls().empty());
}

TEST_F(ShellHandOffs, HandOffsLeaveOtherChildrenTheirExitStatus) {
  const fs::path file = video();
  // Started first and still asleep while the hand-offs start and collect their own children. Code
  // that waited for any child, not just its own, could take this one's status, and wait would not
  // return 7.
  platform::ChildProcess other =
      platform::ChildProcess::start({"/bin/sh", "-c", "sleep 0.5; exit 7"}, {});
  for (int i = 0; i < 3; ++i) {
    platform::open_path(file.string());
    platform::show_in_folder(file.string());
  }
  EXPECT_EQ(other.wait(), 7);
  ASSERT_TRUE(wait_until([&] { return xdg_open_.calls().size() == 3; }));
  ASSERT_TRUE(wait_until([&] { return file_manager_.calls().size() == 3; }));
  EXPECT_TRUE(wait_until([&] { return children_collected(); }));
}

}  // namespace
