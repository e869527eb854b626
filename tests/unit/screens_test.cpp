// The monitor and window list rules over made-up enumerations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constants.h"
#include "core/screens.h"

namespace {

using platform::RawMonitor;
using platform::RawWindow;
using ravik_core::Monitor;

// The name becomes the test's suffix, so it must be unique within the table and use only letters,
// digits and underscores.
struct MonitorCase {
  const char* name;
  std::vector<RawMonitor> found;
  std::vector<Monitor> listed;
};

class MonitorRules : public ::testing::TestWithParam<MonitorCase> {};

// Comparing vectors checks the order as well as the fields, so one expectation covers both sorting
// and the fallback.
TEST_P(MonitorRules, ListIsPrimaryFirstThenByXThenByY) {
  EXPECT_EQ(ravik_core::monitor_list(GetParam().found), GetParam().listed);
}

// The first row goes in with x = 0, 1920, -1920 and comes out as 0, -1920, 1920: the primary flag
// outranks position, even a negative one. Equal x falls back to y, so 0 comes before 1080. The
// three monitors at (100, 0) differ only in size and must keep their order, which needs a stable
// sort.
INSTANTIATE_TEST_SUITE_P(
    Table, MonitorRules,
    ::testing::Values(
        MonitorCase{
            "PrimaryThenLeftThenRight",
            {{0, 0, 1920, 1080, true}, {1920, 0, 1280, 1024, false}, {-1920, 0, 1920, 1200, false}},
            {{0, 0, 1920, 1080, true},
             {-1920, 0, 1920, 1200, false},
             {1920, 0, 1280, 1024, false}}},
        MonitorCase{"PrimaryNeedNotBeAtTheOrigin",
                    {{0, 0, 1280, 1024, false}, {1280, 0, 1920, 1080, true}},
                    {{1280, 0, 1920, 1080, true}, {0, 0, 1280, 1024, false}}},
        MonitorCase{
            "SameXSmallerYFirst",
            {{1920, 1080, 800, 600, false}, {0, 0, 1920, 1080, true}, {1920, 0, 800, 600, false}},
            {{0, 0, 1920, 1080, true}, {1920, 0, 800, 600, false}, {1920, 1080, 800, 600, false}}},
        MonitorCase{"MonitorAboveThePrimaryStillFollowsIt",
                    {{0, -1080, 1920, 1080, false}, {0, 0, 1920, 1080, true}},
                    {{0, 0, 1920, 1080, true}, {0, -1080, 1920, 1080, false}}},
        MonitorCase{
            "EqualKeysKeepTheEnumerationOrder",
            {{100, 0, 640, 480, false}, {100, 0, 800, 600, false}, {100, 0, 1024, 768, false}},
            {{100, 0, 640, 480, false}, {100, 0, 800, 600, false}, {100, 0, 1024, 768, false}}},
        MonitorCase{"NothingFoundGivesTheFallback", {}, {{0, 0, 1920, 1080, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Visible and not minimised, so only the title decides whether the window is listed.
RawWindow shown(std::string title) {
  return {true, false, std::move(title)};
}

struct WindowCase {
  const char* name;
  std::vector<RawWindow> found;
  std::vector<std::string> listed;
};

class WindowRules : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowRules, TitlesAreFilteredInOrder) {
  EXPECT_EQ(ravik_core::window_titles(GetParam().found), GetParam().listed);
}

const std::string APP(ravik_core::APP_NAME);

// Trimming comes before the other title rules: " Settings " is dropped like "Settings", and padded
// twins count as one title. System titles must match whole and in case, while the program's own
// name excludes a title only at its start, so "Video: " plus the name stays. Hidden windows must
// go before duplicates are looked for, or a hidden "Editor" would suppress the shown one. Bytes
// that are not valid UTF-8 are no blanks and stop the trimming.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowRules,
    ::testing::Values(
        WindowCase{"BlanksOnlyIsLeftOut", {shown("   "), shown(""), shown("\t\n")}, {}},
        WindowCase{"TitleIsTrimmedAndItsTwinAddsNothing",
                   {shown("  Bakı şəhəri  "), shown("Bakı şəhəri"), shown("\tBakı şəhəri\r\n")},
                   {"Bakı şəhəri"}},
        WindowCase{"UnicodeBlanksAreTrimmedToo",
                   {shown("\u00a0\u3000Sənəd\u2003\u202f"), shown("\u2028x\u0085")},
                   {"Sənəd", "x"}},
        WindowCase{"BlanksInsideStay", {shown(" a  b ")}, {"a  b"}},
        WindowCase{
            "ExactSystemTitlesAreLeftOut",
            {shown("Program Manager"), shown("Settings"), shown("Ayarlar"), shown(" Settings "),
             shown("Settings editor"), shown("settings"), shown("ayarlar")},
            {"Settings editor", "settings", "ayarlar"}},
        WindowCase{"OwnWindowsAreLeftOut",
                   {shown(APP), shown(APP + " — problemi göstərin"), shown("Video: " + APP),
                    shown("  " + APP)},
                   {"Video: " + APP}},
        WindowCase{"MinimisedAndHiddenAreLeftOut",
                   {{true, true, "Minimised"}, {false, false, "Hidden"}, shown("Shown")},
                   {"Shown"}},
        WindowCase{"HiddenTwinDoesNotBlockAShownWindow",
                   {{false, false, "Editor"}, shown("Editor")},
                   {"Editor"}},
        WindowCase{"BrokenUtf8AtTheEdgesIsKept", {shown("\xff T \xc3")}, {"\xff T \xc3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every title is distinct and not blank, so among these windows only the limit can leave one out.
std::vector<RawWindow> numbered(int count) {
  std::vector<RawWindow> windows;
  for (int i = 0; i < count; ++i) windows.push_back(shown("Window " + std::to_string(i)));
  return windows;
}

TEST(WindowRulesLimit, FiftyWindowsGiveTheFirstForty) {
  std::vector<std::string> titles = ravik_core::window_titles(numbered(50));
  // Ends the test on a wrong size, because front() and back() are undefined on an empty vector.
  ASSERT_EQ(titles.size(), 40u);
  EXPECT_EQ(titles.front(), "Window 0");
  EXPECT_EQ(titles.back(), "Window 39");
}

TEST(WindowRulesLimit, RepeatsAreDroppedBeforeTheCut) {
  // 37 distinct titles with 8 repeats of earlier ones spread among them: 45 windows.
  std::vector<RawWindow> windows;
  // Repeats follow i = 3, 7, ... 31, eight in all, and name Window i / 2, which is already in the
  // list; after 31 comes " Window 15 ". The padding makes them equal only once trimmed. Cutting
  // the input to 40 entries first would end at that repeat and leave 32 titles instead of 37.
  for (int i = 0; i < 37; ++i) {
    windows.push_back(shown("Window " + std::to_string(i)));
    if (i % 4 == 3 && i < 32) windows.push_back(shown(" Window " + std::to_string(i / 2) + " "));
  }
  ASSERT_EQ(windows.size(), 45u);
  std::vector<std::string> titles = ravik_core::window_titles(windows);
  EXPECT_EQ(titles.size(), 37u);
  EXPECT_EQ(titles.back(), "Window 36");
}

TEST(WindowRulesLimit, LaterWindowsCountOnlyWhenEarlierOnesAreLeftOut) {
  // Ten minimised windows lead the list and must not use up the limit: the 40 places go to Window
  // 0 to 39. If they counted, the last title would be Window 29.
  std::vector<RawWindow> windows(10, RawWindow{true, true, "x"});
  for (RawWindow& w : numbered(45)) windows.push_back(w);
  std::vector<std::string> titles = ravik_core::window_titles(windows);
  ASSERT_EQ(titles.size(), 40u);
  EXPECT_EQ(titles.back(), "Window 39");
}

}  // namespace
