// What the user reads when the system fails the program: the program's Azerbaijani words with
// the system's code behind them, never the bare English of the C++ library or of the system
// ("Resource temporarily unavailable", "[WinError 5] Access is denied.", "cannot create the
// folder"). Built for both systems: under Wine the codes are Windows' own.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/commands.h"
#include "core/error.h"
#include "core/media_files.h"
#include "core/parts.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "platform/files.h"
#include "platform/utf8_path.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string DISK_FULL = "Diskdə yer qalmayıb — yer boşaldın və ya başqa qovluq seçin.";
const std::string CANNOT_WRITE = "Qovluğa yazmaq olmur — başqa qovluq seçin.";
const std::string NO_ROOM =
    "Kompüterin yaddaşı və ya imkanları çatmadı — bir neçə proqramı bağlayıb yenidən yoxlayın.";
const std::string UNEXPECTED =
    "Gözlənilməz xəta baş verdi — proqramı yenidən açıb bir daha yoxlayın.";

// The code the running system gives for `windows` or, on Linux, for `linux`.
std::string code(int windows, int linux) {
  return platform::windows_paths() ? "WinError " + std::to_string(windows)
                                   : "Errno " + std::to_string(linux);
}

std::string text_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const ravik_core::UserError& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not in the user's words: " << e.what();
  }
  return "";
}

struct ExceptionCase {
  const char* name;
  std::function<void()> raise;
  std::string text;
};

void PrintTo(const ExceptionCase& c, std::ostream* out) {
  *out << c.name;
}

class AnyFailure : public ::testing::TestWithParam<ExceptionCase> {};

TEST_P(AnyFailure, ReachesTheUserInTheProgramsWordsWithItsCode) {
  try {
    GetParam().raise();
    FAIL() << "nothing thrown";
  } catch (const std::exception& e) {
    EXPECT_EQ(ravik_core::user_text(e), GetParam().text);
  }
}

std::system_error errno_error(int value) {
  return std::system_error(value, std::generic_category());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnyFailure,
    ::testing::Values(
        // What std::thread throws when the system gives the process no further thread.
        ExceptionCase{"ThreadCannotStart", [] { throw errno_error(EAGAIN); },
                      NO_ROOM + " (kod: Errno " + std::to_string(EAGAIN) + ")"},
        ExceptionCase{"OutOfMemory", [] { throw std::bad_alloc(); },
                      NO_ROOM + " (kod: std::bad_alloc)"},
        ExceptionCase{"FullDisk",
                      [] {
                        throw std::filesystem::filesystem_error(
                            "copy", std::error_code(ENOSPC, std::generic_category()));
                      },
                      DISK_FULL + " (kod: Errno " + std::to_string(ENOSPC) + ")"},
        ExceptionCase{"NoPermission", [] { throw errno_error(EACCES); },
                      CANNOT_WRITE + " (kod: Errno " + std::to_string(EACCES) + ")"},
        // Number 5 of the running system: access denied on Windows, an I/O error on Linux.
        ExceptionCase{
            "SystemErrorOfTheRunningSystem",
            [] { throw std::system_error(5, std::system_category()); },
            (platform::windows_paths() ? CANNOT_WRITE : UNEXPECTED) + " (kod: " + code(5, 5) + ")"},
        ExceptionCase{"TheProgramsOwnFailure",
                      [] { throw std::runtime_error("the video cannot be written"); },
                      UNEXPECTED + " (kod: the video cannot be written)"},
        ExceptionCase{"AlreadyInTheUsersWords",
                      [] { throw ravik_core::UserError("Yazı başlamadı. "); }, "Yazı başlamadı. "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemTexts, TheirCodeIsKept) {
  EXPECT_EQ(ravik_core::code_in("[WinError 5] Access is denied.: 'C:\\v\\p1.mp4'"), "WinError 5");
  EXPECT_EQ(ravik_core::code_in("[Errno 28] No space left on device"), "Errno 28");
  EXPECT_EQ(ravik_core::code_in("no code"), "");
  EXPECT_EQ(ravik_core::write_failure("[WinError 112] There is not enough space on the disk."),
            DISK_FULL + " (kod: WinError 112)");
  EXPECT_EQ(ravik_core::write_failure("[WinError 5] Access is denied."),
            CANNOT_WRITE + " (kod: WinError 5)");
}

class RealFailure : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& bytes = "x") const {
    const std::string path = temp_.file(name);
    ravik_test::write_file(platform::to_path(path), bytes);
    return path;
  }
  ravik_test::TempFolder temp_;
};

// The only part of a recording is moved into the videos' folder; a move the system refuses
// (here a folder already of the video's name) is told in words, not "[WinError 5] …".
TEST_F(RealFailure, TheOnlyPartThatCannotBeMovedIntoPlace) {
  ravik_core::Part part;
  part.made = true;
  part.number = 1;
  part.video = file("p1.mp4", std::string(4096, 'v'));
  const std::string taken = temp_.file("Ekran.mp4");
  std::filesystem::create_directory(platform::to_path(taken));
  EXPECT_EQ(text_of([&] { ravik_core::join_parts("", temp_.path().string(), {part}, taken); }),
            CANNOT_WRITE + " (kod: " + code(5, EISDIR) + ")");
  EXPECT_TRUE(std::filesystem::exists(platform::to_path(part.video))) << "the part stays";
}

// A full disk while the parts are joined: the join list, and the sound of the parts put end to
// end. Linux's /dev/full refuses every write as a full disk does.
TEST_F(RealFailure, AFullDiskWhileJoiningIsSaidAsSuch) {
  const std::string full = "/dev/full";
  if (!std::filesystem::exists(full)) GTEST_SKIP() << "no /dev/full here";
  const std::string said = DISK_FULL + " (kod: Errno " + std::to_string(ENOSPC) + ")";
  EXPECT_EQ(text_of([&] { ravik_core::join_cmd("ff", {file("p1.mp4")}, "", "out.mp4", full); }),
            said);
  EXPECT_EQ(text_of([&] { ravik_core::append_file(file("a1.aac", std::string(100, 'a')), full); }),
            said);
}

TEST_F(RealFailure, AJoinListThatCannotBeWritten) {
  EXPECT_EQ(text_of([&] {
              ravik_core::join_cmd("ff", {file("p1.mp4")}, "", "out.mp4",
                                   temp_.file("yoxdur/list.txt"));
            }),
            CANNOT_WRITE + " (kod: Errno " + std::to_string(ENOENT) + ")");
}

// The videos' folder that cannot be made (a file in the way), when the video is named.
TEST_F(RealFailure, TheVideosFolderThatCannotBeMade) {
  const std::string in_the_way = file("videolar");
  const std::string out =
      (std::filesystem::path(platform::to_path(in_the_way)) / "Tarvelo").string();
  EXPECT_EQ(text_of([&] { ravik_core::new_video_path(out); }),
            CANNOT_WRITE + " (kod: " + code(3, ENOTDIR) + ")");
}

TEST_F(RealFailure, AVideosFolderThatCannotBeAPath) {
  EXPECT_EQ(text_of([&] { ravik_core::new_video_path(""); }), CANNOT_WRITE);
}

// No ffmpeg beside the program, in its subfolder or on the search path: the start says so
// with the code the system gives for a program that is not there.
TEST_F(RealFailure, NoFfmpegAnywhere) {
  std::filesystem::create_directories(temp_.path() / "bos");
  ravik_test::ScopedEnv path("PATH", temp_.file("bos"));
  ravik_test::ScopedCurrentFolder here(temp_.path() / "bos");
  ravik_core::RecorderOptions options;
  options.out_dir = temp_.file("videolar");
  options.sys_audio = false;
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 320, 240), options);
  ASSERT_EQ(recorder.ff(), "") << "an ffmpeg was found";
  EXPECT_EQ(text_of([&] { recorder.start(); }),
            "ffmpeg tapılmadı — proqramı yenidən quraşdırın. (kod: " + code(2, ENOENT) + ")");
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::idle);
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "videolar"));
}

}  // namespace
