/*
 * Compares the results of three text helpers with fixed expectations: a path derived from another
 * path, the duration found in a banner and the message for a timed-out command. The first two run
 * over tables, where each row becomes a test of its own and reaches the body through GetParam();
 * the third makes direct calls. Rows share no state, so one can be added or removed alone.
 */
#include <gtest/gtest.h>

#include "core/runner.h"

using namespace ravik_core;

namespace {

struct CopyCase {
  std::string src;
  std::string small;
};

class SmallCopyPath : public testing::TestWithParam<CopyCase> {};

TEST_P(SmallCopyPath, ExtensionReplacedByKicik) {
  EXPECT_EQ(small_copy_path(GetParam().src), GetParam().small);
}

// Only a dot after the last separator of either kind, and after the name's leading dots, starts an
// extension: "..a.mp4" loses ".mp4", ".hidden" loses nothing. A lone final dot is dropped too.
INSTANTIATE_TEST_SUITE_P(
    Table, SmallCopyPath,
    testing::Values(CopyCase{R"(C:\Videolar\Ekran_2025-01-02_10-11-12.mp4)",
                             R"(C:\Videolar\Ekran_2025-01-02_10-11-12_kicik.mp4)"},
                    CopyCase{R"(C:\v\clip.final.mp4)", R"(C:\v\clip.final_kicik.mp4)"},
                    CopyCase{"/v/a_kicik.mp4", "/v/a_kicik_kicik.mp4"},
                    CopyCase{"/v.d/noext", "/v.d/noext_kicik.mp4"},
                    CopyCase{R"(C:\v.d\noext)", R"(C:\v.d\noext_kicik.mp4)"},
                    CopyCase{"/v/.hidden", "/v/.hidden_kicik.mp4"},
                    CopyCase{"/v/..a.mp4", "/v/..a_kicik.mp4"}, CopyCase{"/v/a.", "/v/a_kicik.mp4"},
                    CopyCase{"Sənəd.mkv", "Sənəd_kicik.mp4"}));

struct DurationCase {
  std::string banner;
  double seconds;
};

class ParseDuration : public testing::TestWithParam<DurationCase> {};

TEST_P(ParseDuration, FirstDurationLine) {
  EXPECT_NEAR(parse_duration(GetParam().banner), GetParam().seconds, 1e-9);
}

// Hours may have more than two digits. 01:02:03.5 is 3600 + 120 + 3.5 = 3723.5; a banner without a
// readable duration gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDuration,
    testing::Values(DurationCase{"  Duration: 00:01:23.45, start: 0.000000, bitrate: 5 kb/s",
                                 83.45},
                    DurationCase{"Duration: 01:02:03.5, start", 3723.5},
                    DurationCase{"Duration: 100:00:07, x", 360007},
                    DurationCase{"Duration: N/A, bitrate: N/A", 0.0},
                    DurationCase{"a\nDuration: 00:00:02.00\nDuration: 00:00:09.00", 2.0},
                    DurationCase{"t.mp4: Invalid data found when processing input", 0.0},
                    DurationCase{"", 0.0}));

TEST(TimeoutText, ListsTheCommandAndTheSeconds) {
  EXPECT_EQ(
      timeout_text({R"(C:\ff\ffmpeg.exe)", "-i", "Ali's video.mkv"}, 600),
      R"(Command '['C:\\ff\\ffmpeg.exe', '-i', 'Ali\'s video.mkv']' timed out after 600 seconds)");
  EXPECT_EQ(timeout_text({"ffmpeg"}, 0.5), "Command '['ffmpeg']' timed out after 0.5 seconds");
  // A whole number given as a double prints without a fraction.
  EXPECT_EQ(timeout_text({"ffmpeg"}, 3600.0), "Command '['ffmpeg']' timed out after 3600 seconds");
}

}  // namespace
