// The settings file's text and what the program makes of it: files written before the
// settings became a typed record are read the same and written back byte for byte, and every
// hand-edited, damaged or wrong-typed value means what it has always meant.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"

namespace ravik_core {

// Failures name the fields, not the bytes of the record.
void PrintTo(const Settings& s, std::ostream* out) {
  *out << "{area " << static_cast<int>(s.area) << ", monitor " << s.monitor << ", window \""
       << s.window << "\", sys_audio " << s.sys_audio << ", mic " << s.mic << ", mic_name \""
       << s.mic_name << "\", fps " << s.fps << ", clicks " << s.clicks << ", cursor " << s.cursor
       << ", countdown " << s.countdown << ", out_dir \"" << s.out_dir << "\", recent "
       << s.recent.size() << "}";
}

}  // namespace ravik_core

namespace {

using ravik_core::AreaMode;
using ravik_core::parse_settings;
using ravik_core::Settings;
using ravik_core::settings_file_bytes;

std::string fixture(const std::string& name) {
  const std::string path = std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/settings/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file holding only `member` with `value` (written as JSON).
std::string file_with(const std::string& member, const std::string& value) {
  return "{\"" + member + "\": " + value + "}";
}

// ---- Files the program wrote before -------------------------------------------------------

struct WrittenCase {
  const char* fixture;
  Settings settings;  // what it holds
};

void PrintTo(const WrittenCase& c, std::ostream* out) {
  *out << c.fixture;
}

class FileWrittenBefore : public testing::TestWithParam<WrittenCase> {};

TEST_P(FileWrittenBefore, IsReadTheSameAndWrittenBackByteForByte) {
  const std::string bytes = fixture(GetParam().fixture);
  const Settings read = parse_settings(bytes);
  EXPECT_EQ(read, GetParam().settings);
  EXPECT_EQ(settings_file_bytes(read), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FileWrittenBefore,
    testing::Values(
        WrittenCase{
            "chosen.json",
            {.area = AreaMode::window,
             .monitor = 1,
             .window = "Hesabat \"2025\" — Sənəd1.docx — Word",
             .sys_audio = false,
             .mic = true,
             .mic_name = "Mikrofon (USB Audio Device)",
             .fps = 60,
             .clicks = false,
             .cursor = true,
             .countdown = false,
             .out_dir = "C:\\Users\\Aygün\\Videos\\Tarvelo",
             .recent = {"C:\\Users\\Aygün\\Videos\\Tarvelo\\Ekran_2025-03-07_14-05-09_2.mp4",
                        "C:\\Users\\Aygün\\Videos\\Tarvelo\\Ekran_2025-03-07_14-05-09.mp4",
                        "D:\\Köhnə\\Problem_2024-12-31_23-59-59.mp4"}}},
        WrittenCase{"defaults.json", {.out_dir = "/home/aygün/Videos/Tarvelo"}}),
    [](const auto& info) {
      std::string name = info.param.fixture;
      return name.substr(0, name.find('.'));
    });

// ---- The file's layout --------------------------------------------------------------------

TEST(SettingsFileBytes, ExactLayout) {
  Settings s;
  s.area = AreaMode::region;
  s.monitor = 2;
  s.window = "a\nb\tc\x01 \\ Sənəd";
  s.recent = {"/tmp/b.mp4"};
  EXPECT_EQ(settings_file_bytes(s),
            "{\r\n"
            " \"area\": \"region\",\r\n"
            " \"monitor\": 2,\r\n"
            " \"window\": \"a\\nb\\tc\\u0001 \\\\ Sənəd\",\r\n"
            " \"sys_audio\": true,\r\n"
            " \"mic\": false,\r\n"
            " \"mic_name\": \"\",\r\n"
            " \"fps\": 30,\r\n"
            " \"clicks\": true,\r\n"
            " \"cursor\": true,\r\n"
            " \"countdown\": true,\r\n"
            " \"out_dir\": \"\",\r\n"
            " \"recent\": [\r\n"
            "  \"/tmp/b.mp4\"\r\n"
            " ]\r\n"
            "}");
  EXPECT_NE(settings_file_bytes(Settings{}).find(" \"recent\": []\r\n}"), std::string::npos)
      << "an empty list is written short";
}

TEST(SettingsFileBytes, ATextTooLargeToKeepIsWrittenAsItsDefault) {
  Settings s;
  s.window = std::string(100 * 1024, 'w');
  s.mic_name = "Mikrofon";
  s.recent = {"/a.mp4", std::string(70 * 1024, 'r')};
  const Settings written = parse_settings(settings_file_bytes(s));
  EXPECT_EQ(written.window, "");
  EXPECT_EQ(written.mic_name, "Mikrofon");
  EXPECT_TRUE(written.recent.empty()) << "the list is one value";
}

TEST(SettingsFileBytes, InvalidUtf8InATextIsWrittenAsTheReplacementCharacter) {
  Settings s;
  s.window =
      "a\xFF"
      "b";
  EXPECT_EQ(parse_settings(settings_file_bytes(s)).window,
            "a\xEF\xBF\xBD"
            "b");
}

// ---- Broken files -------------------------------------------------------------------------

struct BrokenCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const BrokenCase& c, std::ostream* out) {
  *out << c.name;
}

class BrokenFile : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFile, GivesTheDefaults) {
  EXPECT_EQ(parse_settings(GetParam().bytes), Settings{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenFile,
    testing::Values(BrokenCase{"json_array", R"(["fps", 60])"}, BrokenCase{"json_text", R"("fps")"},
                    BrokenCase{"json_number", "60"}, BrokenCase{"invalid_json", R"({"fps": 60,)"},
                    BrokenCase{"empty_file", ""},
                    BrokenCase{"trailing_garbage", R"({"fps": 60} x)"},
                    BrokenCase{"invalid_utf8", "{\"fps\": 60, \"window\": \"\xC3\x28\"}"},
                    BrokenCase{"invalid_utf8_outside_texts", "{\"fps\": 60}\xFF"},
                    BrokenCase{"byte_order_mark", "\xEF\xBB\xBF{\"fps\": 60}"},
                    BrokenCase{"nan_literal", R"({"fps": 60, "monitor": NaN})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, OtherMembersAreDroppedAndTheLastOfRepeatedOnesWins) {
  const Settings read = parse_settings(R"({"fps": 30, "theme": "light", "fps": 60})");
  EXPECT_EQ(read, Settings{.fps = 60});
  EXPECT_EQ(settings_file_bytes(read).find("theme"), std::string::npos);
}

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
  Settings expected;   // with the file's other members, fps 60 and cursor off
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileMember : public testing::TestWithParam<HostileCase> {};

// A value too deep or too large keeps its default before anything recursive touches it; the
// file's other members are still read, and what is saved afterwards is small.
TEST_P(HostileMember, TooDeepOrTooLargeKeepsItsDefault) {
  const HostileCase& c = GetParam();
  const Settings read =
      parse_settings("{\"fps\": 60, \"" + c.member + "\": " + c.value + ", \"cursor\": false}");
  EXPECT_EQ(read, c.expected);
  EXPECT_LT(settings_file_bytes(read).size(), 200u * 1024) << "what is saved stays small";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileMember,
    testing::Values(
        HostileCase{
            "recent_100000_arrays", "recent", nested(100000, false), {.fps = 60, .cursor = false}},
        HostileCase{
            "window_100000_objects", "window", nested(100000, true), {.fps = 60, .cursor = false}},
        HostileCase{
            "recent_20000_arrays", "recent", nested(20000, false), {.fps = 60, .cursor = false}},
        HostileCase{"recent_deep_inside_a_list",
                    "recent",
                    "[\"/a.mp4\", " + nested(17, false) + "]",
                    {.fps = 60, .cursor = false}},
        // A switch takes a list's loose truth: a list within the limits counts as on.
        HostileCase{
            "mic_16_levels", "mic", nested(16, true), {.mic = true, .fps = 60, .cursor = false}},
        HostileCase{"mic_17_levels", "mic", nested(17, true), {.fps = 60, .cursor = false}},
        HostileCase{"window_text_of_100_kb",
                    "window",
                    "\"" + std::string(100 * 1024, 'x') + "\"",
                    {.fps = 60, .cursor = false}},
        HostileCase{"recent_of_1000_entries",
                    "recent",
                    list_of(1000),
                    {.fps = 60, .cursor = false, .recent = std::vector<std::string>(1000, "x")}},
        HostileCase{
            "recent_of_20000_entries", "recent", list_of(20000), {.fps = 60, .cursor = false}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What each stored value means ---------------------------------------------------------

struct ValueCase {
  std::string member;
  std::string value;  // as written in the file
  Settings expected;
};

// A hand-edited file may hold any type in any member; the readings are those the program has
// always had, so that an edited file keeps its meaning.
TEST(StoredValue, MeansWhatItAlwaysMeant) {
  const std::vector<ValueCase> cases = {
      // The area: exactly one of the three words, anything else the whole screen.
      {"area", R"("region")", {.area = AreaMode::region}},
      {"area", R"("window")", {.area = AreaMode::window}},
      {"area", R"("screen")", {}},
      {"area", R"("Window")", {}},
      {"area", R"("")", {}},
      {"area", "3", {}},
      {"area", "null", {}},
      {"area", R"(["region"])", {}},
      // The monitor: a whole number, also when spelled as text; true is 1.
      {"monitor", "0", {}},
      {"monitor", "1", {.monitor = 1}},
      {"monitor", "5", {.monitor = 5}},
      {"monitor", "null", {}},
      {"monitor", R"("")", {}},
      {"monitor", R"("1")", {.monitor = 1}},
      {"monitor", R"(" 1 ")", {.monitor = 1}},
      {"monitor", R"("+2")", {.monitor = 2}},
      {"monitor", "1.9", {.monitor = 1}},
      {"monitor", "1.7", {.monitor = 1}},
      {"monitor", "true", {.monitor = 1}},
      {"monitor", "false", {}},
      {"monitor", "1e300", {.monitor = INT64_MAX}},
      {"monitor", "18446744073709551615", {.monitor = INT64_MAX}},
      // Values that name no monitor: the first.
      {"monitor", "-1", {}},
      {"monitor", "-7.5", {}},
      {"monitor", R"("-1")", {}},
      {"monitor", R"("abc")", {}},
      {"monitor", R"("1.5")", {}},
      {"monitor", R"("  ")", {}},
      {"monitor", R"("1 2")", {}},
      {"monitor", "[1]", {}},
      {"monitor", "{}", {}},
      // Texts: a text as it is, anything else empty.
      {"window", R"("Sənəd — Not")", {.window = "Sənəd — Not"}},
      {"window", "null", {}},
      {"window", "5", {}},
      {"window", R"(["Sənəd"])", {}},
      {"mic_name", R"("USB")", {.mic_name = "USB"}},
      {"mic_name", "true", {}},
      // The recent list: the texts of a list, in order.
      {"recent", R"(["a", 5, null, "b", ["c"]])", {.recent = {"a", "b"}}},
      {"recent", R"("a.mp4")", {}},
      {"recent", "null", {}},
      {"recent", R"({"a": "b.mp4"})", {}},
      // The output folder: a text as it is; anything else counts as none (the default folder).
      {"out_dir", R"("D:\\Videolar")", {.out_dir = "D:\\Videolar"}},
      {"out_dir", R"("")", {}},
      {"out_dir", "null", {}},
      {"out_dir", "false", {}},
      {"out_dir", "0", {}},
      {"out_dir", "0.0", {}},
      {"out_dir", "[]", {}},
      {"out_dir", "true", {}},
      {"out_dir", "5", {}},
      {"out_dir", R"(["D:\\Videolar"])", {}},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(parse_settings(file_with(c.member, c.value)), c.expected)
        << c.member << ": " << c.value;
  }
}

// Every switch by the loose truth of its value: false, 0, "", [], {} and null are off.
TEST(StoredValue, SwitchesFollowTheLooseTruth) {
  struct Case {
    std::string value;
    bool on;
  };
  const std::vector<Case> cases = {
      {"true", true},  {"false", false}, {"1", true},      {"0", false},     {"-2", true},
      {"0.0", false},  {"0.5", true},    {R"("")", false}, {R"("0")", true}, {R"("false")", true},
      {"null", false}, {"[]", false},    {"[0]", true},    {"{}", false},    {R"({"a": 1})", true},
  };
  const std::pair<const char*, bool Settings::*> switches[] = {{"sys_audio", &Settings::sys_audio},
                                                               {"mic", &Settings::mic},
                                                               {"clicks", &Settings::clicks},
                                                               {"cursor", &Settings::cursor},
                                                               {"countdown", &Settings::countdown}};
  for (const auto& [member, field] : switches) {
    for (const Case& c : cases) {
      Settings expected;
      expected.*field = c.on;
      EXPECT_EQ(parse_settings(file_with(member, c.value)), expected) << member << ": " << c.value;
    }
  }
}

struct FpsCase {
  const char* name;
  std::string json;  // empty: no fps member
  int fps;
};

void PrintTo(const FpsCase& c, std::ostream* out) {
  *out << c.name;
}

class FpsReading : public testing::TestWithParam<FpsCase> {};

TEST_P(FpsReading, ThirtyOrSixty) {
  const std::string bytes = GetParam().json.empty() ? "{}" : file_with("fps", GetParam().json);
  EXPECT_EQ(parse_settings(bytes), Settings{.fps = GetParam().fps});
}

INSTANTIATE_TEST_SUITE_P(
    Table, FpsReading,
    testing::Values(
        FpsCase{"missing", "", 30}, FpsCase{"sixty", "60", 60}, FpsCase{"thirty", "30", 30},
        FpsCase{"float_59_9", "59.9", 30}, FpsCase{"float_60_5", "60.5", 60},
        FpsCase{"float_60", "60.0", 60}, FpsCase{"huge", "120", 60},
        FpsCase{"beyond_64_bits", "123456789012345678901234567890", 60},
        FpsCase{"negative", "-75", 30}, FpsCase{"text_75", R"("75")", 60},
        FpsCase{"text_blanks_sign", R"(" +60 ")", 60},
        FpsCase{"text_leading_zeros", R"("0060")", 60},
        FpsCase{"text_long", R"("99999999999999999999")", 60}, FpsCase{"text_59", R"("59")", 30},
        FpsCase{"text_negative", R"("-75")", 30}, FpsCase{"text_negative_zero", R"("-0")", 30},
        FpsCase{"text_sign_only", R"("+")", 30}, FpsCase{"text_fraction", R"("60.0")", 30},
        FpsCase{"text_abc", R"("abc")", 30}, FpsCase{"text_empty", R"("")", 30},
        FpsCase{"null", "null", 30}, FpsCase{"true", "true", 30}, FpsCase{"false", "false", 30},
        FpsCase{"zero", "0", 30}, FpsCase{"list", "[60]", 30},
        FpsCase{"object", R"({"v": 60})", 30}, FpsCase{"overflowing_float", "1e400", 30},
        FpsCase{"negative_overflowing_float", "-1e400", 30}),
    [](const auto& info) { return std::string(info.param.name); });

// What a hand-edited file's odd values mean is what is saved for them next time.
TEST(StoredValue, OddValuesAreWrittenBackInTheirMeaning) {
  const Settings read = parse_settings(
      R"({"area": "Region", "monitor": "1", "mic": 0, "sys_audio": "false", "fps": "75",)"
      R"( "window": null, "recent": ["a.mp4", 5]})");
  const Settings expected{.monitor = 1, .sys_audio = true, .fps = 60, .recent = {"a.mp4"}};
  EXPECT_EQ(read, expected);
  EXPECT_EQ(parse_settings(settings_file_bytes(read)), expected);
  EXPECT_NE(settings_file_bytes(read).find(" \"monitor\": 1,\r\n"), std::string::npos);
  EXPECT_NE(settings_file_bytes(read).find(" \"area\": \"screen\",\r\n"), std::string::npos);
}

}  // namespace
