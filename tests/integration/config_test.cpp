// Loading and saving the settings file on disk: where it lies, what a missing, unreadable or
// unwritable file does, and the output folder that loading fills in. What the file's text
// means is in tests/unit/settings_file_test.cpp.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/config.h"
#include "core/paths.h"
#include "tests/support/temp_folder.h"

using namespace ravik_core;
using ravik_test::read_file;
using ravik_test::ScopedEnv;
using ravik_test::TempFolder;
using ravik_test::write_file;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary home, with HOME and XDG_CONFIG_HOME pointed into it, so
// load_config and save_config work on file_ there. The fixture writes no settings by itself: a
// test puts bytes, a folder or a blocking file in place, calls the code, then compares Settings
// values, file bytes or what exists on disk. home_ must stay declared first, because the other
// fields take their values from its path and members are built in declaration order.
class ConfigFile : public testing::Test {
 protected:
  TempFolder home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_.path() / "appdata").string()};
  fs::path file_ = home_.path() / "appdata" / "Tarvelo" / "ravik.json";
  std::string default_out_ = (home_.path() / "Tarvelo videolar").string();

  Settings expected_defaults() const { return Settings{.out_dir = default_out_}; }
  // Makes the parent folder first, since a test that writes its file before any load or save has
  // none yet.
  void write_config(const std::string& bytes) {
    fs::create_directories(file_.parent_path());
    write_file(file_, bytes);
  }
};

TEST_F(ConfigFile, NoFileGivesTheDefaultsAndCreatesOnlyTheFolder) {
  EXPECT_EQ(load_config(), expected_defaults());
  EXPECT_TRUE(fs::is_directory(file_.parent_path()));
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ConfigFile, SaveAndLoadGiveBackTheValues) {
  Settings s;
  s.area = AreaMode::region;
  s.monitor = 2;
  s.window = "Sənəd — Not";
  s.sys_audio = false;
  s.mic = true;
  s.mic_name = "Mikrofon (USB)";
  s.fps = 60;
  s.clicks = false;
  s.cursor = false;
  s.countdown = false;
  s.out_dir = (home_.path() / "gone" / "folder").string();  // kept though it does not exist
  s.recent = {"/a/b.mp4", "/c/ç.mp4"};
  save_config(s);
  // The bytes on disk and the values read back are checked apart, so a failure shows whether
  // saving or loading went wrong.
  EXPECT_EQ(read_file(file_), settings_file_bytes(s));
  EXPECT_EQ(load_config(), s);
}

TEST_F(ConfigFile, FileOverOneMebibyteGivesTheDefaults) {
  // The filler alone is 1,048,576 bytes, so the JSON around it takes the file past the limit. The
  // text is well formed, so no parse error brings the defaults.
  write_config("{\"fps\": 60, \"window\": \"" + std::string(1 << 20, 'x') + "\"}");
  EXPECT_EQ(load_config(), expected_defaults());
}

TEST_F(ConfigFile, BrokenFileGivesTheDefaults) {
  write_config("{\"fps\": 60,");
  EXPECT_EQ(load_config(), expected_defaults());
}

TEST_F(ConfigFile, FolderInPlaceOfTheFileGivesTheDefaults) {
  fs::create_directories(file_);
  EXPECT_EQ(load_config(), expected_defaults());
}

TEST_F(ConfigFile, FolderThatCannotBeMadeGivesTheDefaults) {
  // A plain file stands where the parent folder belongs, so nothing can be created beneath it.
  write_file(home_.path() / "appdata", "a file in the way");
  EXPECT_EQ(load_config(), expected_defaults());
}

struct EmptyOutDirCase {
  const char* name;
  std::string json;
};

class EmptyOutDir : public ConfigFile, public testing::WithParamInterface<EmptyOutDirCase> {};

// Each of these also once sent the videos into the default folder, though the card showed an
// empty folder for the last three.
TEST_P(EmptyOutDir, BecomesTheDefaultFolder) {
  // The case's json goes in unquoted, so null, 0 and [] arrive as their own JSON types; fps stays
  // 60 to show that the rest of the file still counts.
  write_config(R"({"fps": 60, "out_dir": )" + GetParam().json + "}");
  EXPECT_EQ(load_config(), (Settings{.fps = 60, .out_dir = default_out_}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmptyOutDir,
    testing::Values(EmptyOutDirCase{"empty_text", R"("")"}, EmptyOutDirCase{"null", "null"},
                    EmptyOutDirCase{"false", "false"}, EmptyOutDirCase{"zero", "0"},
                    EmptyOutDirCase{"zero_float", "0.0"}, EmptyOutDirCase{"empty_list", "[]"},
                    EmptyOutDirCase{"empty_object", "{}"}, EmptyOutDirCase{"true", "true"},
                    EmptyOutDirCase{"number", "5"}, EmptyOutDirCase{"list", R"(["/v"])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigFile, AFolderThatNoLongerExistsStays) {
  const std::string gone = (home_.path() / "silinmiş qovluq").string();
  write_config("{\"out_dir\": \"" + gone + "\"}");
  EXPECT_EQ(load_config().out_dir, gone);
}

TEST_F(ConfigFile, SaveIntoAFolderInPlaceOfTheFileReturnsQuietly) {
  fs::create_directories(file_);
  save_config(Settings{});
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(ConfigFile, SaveWhenTheFolderCannotBeMadeReturnsQuietly) {
  write_file(home_.path() / "appdata", "a file in the way");
  save_config(Settings{});
  EXPECT_EQ(read_file(home_.path() / "appdata"), "a file in the way");
}

// Root may write anything, so the read-only case runs in a child that has given up root.
TEST_F(ConfigFile, ReadOnlyFileIsLeftUnchanged) {
  write_config("{\"fps\": 60}");
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Opens each folder from the settings folder up to home_ itself, so the child's other user can
  // reach the file and only the file's own mode stands in the way of writing to it.
  for (fs::path p = file_.parent_path(); p != home_.path().parent_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::all);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit code 3 tells a failed change of user apart from a save that returned; a run without
    // root skips the change.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    Settings s;
    s.window = "changed";
    save_config(s);  // must return, not throw
    // _exit ends the child without the fixture's teardown or the checks below, which belong to the
    // parent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(file_), "{\"fps\": 60}");
}

}  // namespace
