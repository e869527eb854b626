/*
 * Checks how the program finds ffmpeg, its own folder, the config file and the output folder, and
 * how it names a new video, against real files in temporary folders. Two fixtures swap PATH, HOME,
 * XDG_CONFIG_HOME and the current folder for the length of a test, and a test may override them
 * again with a scoped object of its own. The environment and the current folder belong to the
 * whole process, so these tests must not run side by side in threads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "core/error.h"
#include "core/paths.h"
#include "tests/support/temp_folder.h"

using namespace ravik_core;
using ravik_test::ScopedCurrentFolder;
using ravik_test::ScopedEnv;
using ravik_test::TempFolder;
namespace fs = std::filesystem;

namespace {

void make_program(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ravik_test::write_file(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
}

// The folders are declared ahead of the scoped members built from them, and members are destroyed
// in reverse, so the current folder and PATH stop using elsewhere_ before it goes.
class FindFfmpeg : public testing::Test {
 protected:
  TempFolder program_dir_;
  TempFolder elsewhere_;  // current folder and PATH: nothing there unless a test puts it
  ScopedEnv path_{"PATH", elsewhere_.path().string()};
  ScopedCurrentFolder cwd_{elsewhere_.path()};
};

// Here program_dir_/ffmpeg is a folder, which usually has execute permission too, so a search
// asking only for that name or permission would wrongly stop at it.
TEST_F(FindFfmpeg, SubfolderWhenNothingBesideTheProgram) {
  make_program(program_dir_.path() / "ffmpeg" / "ffmpeg");
  EXPECT_EQ(find_ffmpeg(program_dir_.path().string()),
            (program_dir_.path() / "ffmpeg" / "ffmpeg").string());
}

TEST_F(FindFfmpeg, BesideTheProgram) {
  make_program(program_dir_.path() / "ffmpeg");
  make_program(elsewhere_.path() / "ffmpeg");
  EXPECT_EQ(find_ffmpeg(program_dir_.path().string()), (program_dir_.path() / "ffmpeg").string());
}

TEST_F(FindFfmpeg, CurrentFolderBeforePath) {
  TempFolder on_path;
  make_program(on_path.path() / "ffmpeg");
  // The first PATH entry does not exist, so the search has to go on to the second.
  ScopedEnv path("PATH", "/nonexistent:" + on_path.path().string());
  EXPECT_EQ(find_ffmpeg(program_dir_.path().string()), (on_path.path() / "ffmpeg").string());
  make_program(elsewhere_.path() / "ffmpeg");
  // The result is relative, so it names this file only while the current folder stays the same.
  EXPECT_EQ(find_ffmpeg(program_dir_.path().string()), "./ffmpeg");
}

TEST_F(FindFfmpeg, NonExecutableFileDoesNotCount) {
  ravik_test::write_file(program_dir_.path() / "ffmpeg", "not a program");
  fs::permissions(program_dir_.path() / "ffmpeg", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(find_ffmpeg(program_dir_.path().string()), "");
}

TEST_F(FindFfmpeg, NothingAnywhereGivesEmptyText) {
  EXPECT_EQ(find_ffmpeg(program_dir_.path().string()), "");
}

// Uses no fixture, so it searches the real PATH and fails on a machine without ffmpeg.
TEST(FfmpegPath, FindsTheInstalledProgramOnPath) {
  std::string found = ffmpeg_path();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(fs::path(found).filename(), "ffmpeg");
}

TEST(BaseDir, IsTheFolderOfThisTestProgram) {
  // Ties the test to the name of its built program: renaming the build target breaks it.
  EXPECT_TRUE(fs::exists(fs::path(base_dir()) / "integration_paths_test"));
}

// An empty HOME keeps the folders config_path() creates out of the user's real one.
class UserFolders : public testing::Test {
 protected:
  TempFolder home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", std::nullopt};
};

TEST_F(UserFolders, ConfigPathCreatesItsFolder) {
  TempFolder config_home;
  ScopedEnv env("XDG_CONFIG_HOME", config_home.path().string());
  EXPECT_EQ(config_path(), (config_home.path() / "Tarvelo" / "ravik.json").string());
  EXPECT_TRUE(fs::is_directory(config_home.path() / "Tarvelo"));
  EXPECT_FALSE(fs::exists(config_home.path() / "Tarvelo" / "ravik.json"));
}

TEST_F(UserFolders, EmptyConfigHomeCountsAsUnset) {
  ScopedEnv env("XDG_CONFIG_HOME", "");
  EXPECT_EQ(config_path(), (home_.path() / ".config" / "Tarvelo" / "ravik.json").string());
}

TEST_F(UserFolders, ConfigPathFailsWhenAFileIsInTheWay) {
  ravik_test::write_file(home_.path() / ".config", "a file, not a folder");
  EXPECT_THROW(config_path(), UserError);
}

// The tilde is taken literally, so a folder named "~" is created; the temporary current folder
// catches it.
TEST_F(UserFolders, WithoutHomeTheTildeIsARelativeFolder) {
  TempFolder cwd;
  ScopedCurrentFolder in(cwd.path());
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(config_path(), "~/.config/Tarvelo/ravik.json");
  EXPECT_TRUE(fs::is_directory(cwd.path() / "~" / ".config" / "Tarvelo"));
  EXPECT_EQ(default_out_dir(), "~/Tarvelo videolar");
}

TEST_F(UserFolders, DefaultOutDirPrefersVideosThenVideolar) {
  EXPECT_EQ(default_out_dir(), (home_.path() / "Tarvelo videolar").string());
  ravik_test::write_file(home_.path() / "Videos", "a file named Videos does not count");
  EXPECT_EQ(default_out_dir(), (home_.path() / "Tarvelo videolar").string());
  fs::create_directory(home_.path() / "Videolar");
  EXPECT_EQ(default_out_dir(), (home_.path() / "Videolar" / "Tarvelo").string());
  // The file has to go first, since a folder cannot be created under a name already taken.
  fs::remove(home_.path() / "Videos");
  fs::create_directory(home_.path() / "Videos");
  EXPECT_EQ(default_out_dir(), (home_.path() / "Videos" / "Tarvelo").string());
  EXPECT_FALSE(fs::exists(home_.path() / "Videos" / "Tarvelo"));
}

TEST(NewVideoPath, CreatesADeepFolderAndNamesByTheLocalTime) {
  TempFolder root;
  const fs::path out = root.path() / "a b" / "ş" / "c";
  std::string path = new_video_path(out.string(), "Problem");
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_EQ(fs::path(path).parent_path(), out);
  EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                               std::regex(R"(Problem_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.mp4)")));
  // The name is only chosen, not reserved: until the caller creates the file, a second call may
  // give the same one.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(fs::path(new_video_path(out.string())).filename().string().substr(0, 6), "Ekran_");
}

TEST(NewVideoPath, TakenNamesGetACounterFromTwo) {
  TempFolder out;
  // Retried when the clock's second changes between the calls.
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string first = new_video_path(out.path().string());
    std::string again = new_video_path(out.path().string());
    ravik_test::write_file(first, "");
    std::string second = new_video_path(out.path().string());
    fs::create_directory(second);  // a folder takes the name as well
    std::string third = new_video_path(out.path().string());
    const std::string stem = first.substr(0, first.size() - 4);
    // If third begins with first's name less ".mp4", both calls fell in the same second:
    // "Ekran_2024-01-02_03-04-05_3.mp4" passes after "Ekran_2024-01-02_03-04-05.mp4", but one
    // ending in "-06.mp4" does not.
    if (third.rfind(stem, 0) != 0) continue;
    EXPECT_EQ(again, first);
    EXPECT_EQ(second, stem + "_2.mp4");
    EXPECT_EQ(third, stem + "_3.mp4");
    return;
  }
  FAIL() << "the clock's second changed in every attempt";
}

// The system reads a path up to its NUL: the existing folder in front of it once made every
// name look taken, and the search never ended.
TEST(NewVideoPath, AFolderWithANulFailsAtOnce) {
  TempFolder root;
  // The explicit length 4 keeps the NUL and "sub"; without it the literal would end at its first
  // character and add nothing.
  const std::string out = root.path().string() + std::string("\0sub", 4);
  EXPECT_THROW(new_video_path(out), UserError);
  EXPECT_THROW(new_video_path(root.path().string(), std::string("Ekran\0", 6)), UserError);
  EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST(NewVideoPath, FailsWhenTheFolderCannotBeCreated) {
  TempFolder root;
  ravik_test::write_file(root.path() / "file", "");
  EXPECT_THROW(new_video_path((root.path() / "file" / "sub").string()), UserError);
}

}  // namespace
