#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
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

class ConfigFile : public testing::Test {
 protected:
  TempFolder home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", (home_.path() / "appdata").string()};
  fs::path file_ = home_.path() / "appdata" / "Tarvelo" / "ravik.json";
  std::string default_out_ = (home_.path() / "Tarvelo videolar").string();

  Config expected_defaults() const {
    Config c = DEFAULTS;
    c["out_dir"] = default_out_;
    return c;
  }
  void write_config(const std::string& bytes) {
    fs::create_directories(file_.parent_path());
    write_file(file_, bytes);
  }
};

TEST_F(ConfigFile, NoFileGivesTheDefaultsAndCreatesOnlyTheFolder) {
  Config c = load_config();
  EXPECT_EQ(c, expected_defaults());
  EXPECT_EQ(c.dump(), expected_defaults().dump());  // same key order too
  EXPECT_TRUE(fs::is_directory(file_.parent_path()));
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ConfigFile, ExactBytes) {
  Config c = DEFAULTS;
  c["area"] = "window";
  c["monitor"] = 1;
  c["window"] = "Sənəd — Not \"1\"";
  c["fps"] = 60;
  c["mic"] = true;
  c["out_dir"] = "C:\\Users\\Əli\\Videos\\Tarvelo";
  c["recent"] = {"C:\\v\\Ekran_2025-01-02_10-11-12.mp4", "/tmp/b.mp4"};
  save_config(c);
  EXPECT_EQ(read_file(file_),
            "{\r\n"
            " \"area\": \"window\",\r\n"
            " \"monitor\": 1,\r\n"
            " \"window\": \"Sənəd — Not \\\"1\\\"\",\r\n"
            " \"sys_audio\": true,\r\n"
            " \"mic\": true,\r\n"
            " \"mic_name\": \"\",\r\n"
            " \"fps\": 60,\r\n"
            " \"clicks\": true,\r\n"
            " \"cursor\": true,\r\n"
            " \"countdown\": true,\r\n"
            " \"out_dir\": \"C:\\\\Users\\\\Əli\\\\Videos\\\\Tarvelo\",\r\n"
            " \"recent\": [\r\n"
            "  \"C:\\\\v\\\\Ekran_2025-01-02_10-11-12.mp4\",\r\n"
            "  \"/tmp/b.mp4\"\r\n"
            " ]\r\n"
            "}");
}

TEST_F(ConfigFile, MissingKeysTakeDefaultsAndEmptyListIsWrittenShort) {
  Config c = Config::object();
  c["out_dir"] = "/x";
  c["theme"] = "dark";
  save_config(c);
  const std::string bytes = read_file(file_);
  EXPECT_NE(bytes.find(" \"recent\": []\r\n}"), std::string::npos);
  EXPECT_EQ(bytes.find("theme"), std::string::npos);
  EXPECT_EQ(bytes.rfind("}"), bytes.size() - 1);  // no line end after the last brace
  EXPECT_NE(bytes.find(" \"area\": \"screen\",\r\n"), std::string::npos);
}

TEST_F(ConfigFile, ControlCharactersAreEscaped) {
  Config c = DEFAULTS;
  c["window"] = "a\nb\tc\x01";
  save_config(c);
  EXPECT_NE(read_file(file_).find(R"("window": "a\nb\tc\u0001",)"), std::string::npos);
}

TEST_F(ConfigFile, SaveAndLoadGiveBackTheValues) {
  Config c = DEFAULTS;
  c["area"] = "region";
  c["monitor"] = 2;
  c["window"] = "Sənəd — Not";
  c["sys_audio"] = false;
  c["mic"] = true;
  c["mic_name"] = "Mikrofon (USB)";
  c["fps"] = 60;
  c["clicks"] = false;
  c["cursor"] = false;
  c["countdown"] = false;
  c["out_dir"] = (home_.path() / "gone" / "folder").string();  // kept though it does not exist
  c["recent"] = {"/a/b.mp4", "/c/ç.mp4"};
  save_config(c);
  EXPECT_EQ(load_config(), c);
}

struct BrokenCase {
  const char* name;
  std::string bytes;
};

class BrokenConfigFile : public ConfigFile, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenConfigFile, GivesTheDefaults) {
  write_config(GetParam().bytes);
  EXPECT_EQ(load_config(), expected_defaults());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenConfigFile,
    testing::Values(BrokenCase{"json_array", R"(["fps", 60])"}, BrokenCase{"json_text", R"("fps")"},
                    BrokenCase{"json_number", "60"}, BrokenCase{"invalid_json", R"({"fps": 60,)"},
                    BrokenCase{"empty_file", ""},
                    BrokenCase{"trailing_garbage", R"({"fps": 60} x)"},
                    BrokenCase{"invalid_utf8", "{\"fps\": 60, \"window\": \"\xC3\x28\"}"},
                    BrokenCase{"invalid_utf8_outside_texts", "{\"fps\": 60}\xFF"},
                    BrokenCase{"byte_order_mark", "\xEF\xBB\xBF{\"fps\": 60}"},
                    BrokenCase{"nan_literal", R"({"fps": 60, "monitor": NaN})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nested `levels` deep: arrays, or objects with one member "a", around `inner`.
std::string nested(int levels, bool objects, const std::string& inner = "1") {
  std::string text;
  text.reserve(static_cast<std::size_t>(levels) * 8 + inner.size());
  for (int i = 0; i < levels; ++i) text += objects ? "{\"a\": " : "[";
  text += inner;
  for (int i = 0; i < levels; ++i) text += objects ? "}" : "]";
  return text;
}

// A list of `n` one-letter texts.
std::string list_of(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) text += i == 0 ? "\"x\"" : ", \"x\"";
  return text + "]";
}

struct HostileCase {
  const char* name;
  std::string member;  // the member's name
  std::string value;   // its value as written in the file
  bool kept;           // whether loading keeps it (else the default)
};

class HostileMember : public ConfigFile, public testing::WithParamInterface<HostileCase> {};

// A value too deep or too large keeps its default before anything recursive touches it; the
// file's other members are still read, and what is saved afterwards is small.
TEST_P(HostileMember, TooDeepOrTooLargeKeepsItsDefault) {
  const HostileCase& c = GetParam();
  write_config("{\"fps\": 60, \"" + c.member + "\": " + c.value + ", \"mic\": true}");
  Config loaded = load_config();
  EXPECT_EQ(loaded["fps"], 60);
  EXPECT_EQ(loaded["mic"], true);
  if (c.kept) {
    EXPECT_EQ(loaded[c.member], Config::parse(c.value));
  } else {
    EXPECT_EQ(loaded[c.member], DEFAULTS[c.member]);
  }
  save_config(loaded);
  EXPECT_LT(fs::file_size(file_), 200u * 1024) << "what is saved stays small";
  EXPECT_EQ(load_config(), loaded) << "and reads back the same";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileMember,
    testing::Values(HostileCase{"recent_100000_arrays", "recent", nested(100000, false), false},
                    HostileCase{"window_100000_objects", "window", nested(100000, true), false},
                    HostileCase{"recent_20000_arrays", "recent", nested(20000, false), false},
                    HostileCase{"recent_deep_inside_a_list", "recent",
                                "[\"/a.mp4\", " + nested(17, false) + "]", false},
                    HostileCase{"window_16_levels", "window", nested(16, true), true},
                    HostileCase{"window_17_levels", "window", nested(17, true), false},
                    HostileCase{"window_text_of_100_kb", "window",
                                "\"" + std::string(100 * 1024, 'x') + "\"", false},
                    HostileCase{"recent_of_1000_entries", "recent", list_of(1000), true},
                    HostileCase{"recent_of_20000_entries", "recent", list_of(20000), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigFile, FileOverOneMebibyteGivesTheDefaults) {
  write_config("{\"fps\": 60, \"window\": \"" + std::string(1 << 20, 'x') + "\"}");
  EXPECT_EQ(load_config(), expected_defaults());
}

TEST_F(ConfigFile, SaveWritesTheDefaultForAValueTooDeepOrTooLarge) {
  Config c = DEFAULTS;
  c["window"] = Config::parse(nested(5000, false));
  c["mic_name"] = std::string(100 * 1024, 'm');
  c["recent"] = {"/a.mp4"};
  save_config(c);
  Config saved = Config::parse(read_file(file_));
  EXPECT_EQ(saved["window"], "");
  EXPECT_EQ(saved["mic_name"], "");
  EXPECT_EQ(saved["recent"], Config({"/a.mp4"}));
}

TEST_F(ConfigFile, FolderInPlaceOfTheFileGivesTheDefaults) {
  fs::create_directories(file_);
  EXPECT_EQ(load_config(), expected_defaults());
}

TEST_F(ConfigFile, UnknownMembersAreDroppedAndNotWrittenBack) {
  write_config(R"({"fps": 60, "theme": "light"})");
  Config c = load_config();
  Config expected = expected_defaults();
  expected["fps"] = 60;
  EXPECT_EQ(c, expected);
  save_config(c);
  EXPECT_EQ(read_file(file_).find("theme"), std::string::npos);
}

TEST_F(ConfigFile, ValuesOfOtherTypesAreTakenAsTheyStand) {
  write_config(R"({"monitor": "1", "mic": 0, "recent": {"a": 1}, "window": null})");
  Config c = load_config();
  EXPECT_EQ(c["monitor"], "1");
  EXPECT_EQ(c["mic"], 0);
  EXPECT_EQ(c["recent"], Config({{"a", 1}}));
  EXPECT_TRUE(c["window"].is_null());
}

TEST_F(ConfigFile, LastOfRepeatedMembersWins) {
  write_config(R"({"fps": 30, "fps": 60})");
  EXPECT_EQ(load_config()["fps"], 60);
}

struct EmptyOutDirCase {
  const char* name;
  std::string json;
};

class EmptyOutDir : public ConfigFile, public testing::WithParamInterface<EmptyOutDirCase> {};

TEST_P(EmptyOutDir, BecomesTheDefaultFolder) {
  write_config(R"({"out_dir": )" + GetParam().json + "}");
  EXPECT_EQ(load_config()["out_dir"], default_out_);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmptyOutDir,
    testing::Values(EmptyOutDirCase{"empty_text", R"("")"}, EmptyOutDirCase{"null", "null"},
                    EmptyOutDirCase{"false", "false"}, EmptyOutDirCase{"zero", "0"},
                    EmptyOutDirCase{"zero_float", "0.0"}, EmptyOutDirCase{"empty_list", "[]"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FpsCase {
  const char* name;
  std::string json;  // empty: no fps member
  int fps;
};

class FpsNormalisation : public ConfigFile, public testing::WithParamInterface<FpsCase> {};

TEST_P(FpsNormalisation, ThirtyOrSixty) {
  write_config(GetParam().json.empty() ? "{}" : R"({"fps": )" + GetParam().json + "}");
  Config c = load_config();
  EXPECT_EQ(c["fps"], GetParam().fps);
  EXPECT_TRUE(c["fps"].is_number_integer());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FpsNormalisation,
    testing::Values(
        FpsCase{"missing", "", 30}, FpsCase{"sixty", "60", 60}, FpsCase{"thirty", "30", 30},
        FpsCase{"float_59_9", "59.9", 30}, FpsCase{"float_60_5", "60.5", 60},
        FpsCase{"huge", "120", 60}, FpsCase{"beyond_64_bits", "123456789012345678901234567890", 60},
        FpsCase{"negative", "-75", 30}, FpsCase{"text_75", R"("75")", 60},
        FpsCase{"text_blanks_sign", R"(" +60 ")", 60},
        FpsCase{"text_leading_zeros", R"("0060")", 60},
        FpsCase{"text_long", R"("99999999999999999999")", 60}, FpsCase{"text_59", R"("59")", 30},
        FpsCase{"text_negative", R"("-75")", 30}, FpsCase{"text_fraction", R"("60.0")", 30},
        FpsCase{"text_abc", R"("abc")", 30}, FpsCase{"text_empty", R"("")", 30},
        FpsCase{"null", "null", 30}, FpsCase{"true", "true", 30}, FpsCase{"false", "false", 30},
        FpsCase{"zero", "0", 30}, FpsCase{"list", "[60]", 30},
        FpsCase{"object", R"({"v": 60})", 30}, FpsCase{"overflowing_float", "1e400", 30},
        FpsCase{"negative_overflowing_float", "-1e400", 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NormaliseFps, InfiniteAndNotANumber) {
  EXPECT_EQ(normalise_fps(Config(INFINITY)), 30);
  EXPECT_EQ(normalise_fps(Config(NAN)), 30);
  EXPECT_EQ(normalise_fps(Config(60.0)), 60);
}

TEST_F(ConfigFile, SaveIntoAFolderInPlaceOfTheFileReturnsQuietly) {
  fs::create_directories(file_);
  save_config(DEFAULTS);
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(ConfigFile, SaveWhenTheFolderCannotBeMadeReturnsQuietly) {
  write_file(home_.path() / "appdata", "a file in the way");
  save_config(DEFAULTS);
  EXPECT_EQ(read_file(home_.path() / "appdata"), "a file in the way");
}

// Root may write anything, so the read-only case runs in a child that has given up root.
TEST_F(ConfigFile, ReadOnlyFileIsLeftUnchanged) {
  write_config("{\"fps\": 60}");
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (fs::path p = file_.parent_path(); p != home_.path().parent_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::all);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    Config c = DEFAULTS;
    c["window"] = "changed";
    save_config(c);  // must return, not throw
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(file_), "{\"fps\": 60}");
}

}  // namespace
