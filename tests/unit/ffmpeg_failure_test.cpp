// Which line of ffmpeg's error output names why it failed, and what the user is told, on what
// ffmpeg really wrote when it failed (tests/fixtures/ffmpeg_failures): never its statistics,
// its "Conversion failed!" or an empty "-- ", and a full disk in the program's own words.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/capture_log.h"
#include "core/ffmpeg_failure.h"
#include "core/recorder.h"

namespace {

const std::string DISK_FULL = "Diskdə yer qalmayıb — yer boşaldın və ya başqa qovluq seçin.";
const std::string HEADER_NOT_WRITTEN =
    "Could not write header for output file #0 (incorrect codec parameters ?): No space left on "
    "device";

std::string fixture(const std::string& name) {
  const std::string path =
      std::string(RAVIK_SOURCE_DIR) + "/tests/fixtures/ffmpeg_failures/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct FailureCase {
  const char* fixture;
  std::string cause;  // the line that names it
  std::string shown;  // what the user reads
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.fixture;
}

class FfmpegFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FfmpegFailure, TheLineNamingTheCauseIsChosenAndAFullDiskIsSaidInAzerbaijani) {
  const std::string output = fixture(std::string(GetParam().fixture) + ".txt");
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(ravik_core::cause_line(output), GetParam().cause);
  EXPECT_EQ(ravik_core::failure_reason(output), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    RealOutput, FfmpegFailure,
    ::testing::Values(
        FailureCase{"capture_disk_full_at_start",
                    "av_interleaved_write_frame(): No space left on device", DISK_FULL},
        FailureCase{"capture_disk_full_while_recording",
                    "av_interleaved_write_frame(): No space left on device", DISK_FULL},
        FailureCase{"mux_disk_full", HEADER_NOT_WRITTEN, DISK_FULL},
        FailureCase{"mux_with_sound_disk_full", HEADER_NOT_WRITTEN, DISK_FULL},
        FailureCase{"join_disk_full", HEADER_NOT_WRITTEN, DISK_FULL},
        FailureCase{"mux_not_a_video", "bad.mkv: Invalid data found when processing input",
                    "bad.mkv: Invalid data found when processing input"},
        // The device's own line, not ffmpeg's "<input>: Input/output error" after it.
        FailureCase{"capture_no_display", "Cannot open display :987+0,0, error 1.",
                    "Cannot open display :987+0,0, error 1."},
        FailureCase{"capture_odd_size",
                    "Error initializing output stream 0:0 -- Error while opening encoder for "
                    "output stream #0:0 - maybe incorrect parameters such as bit_rate, rate, "
                    "width or height",
                    "Error initializing output stream 0:0 -- Error while opening encoder for "
                    "output stream #0:0 - maybe incorrect parameters such as bit_rate, rate, "
                    "width or height"},
        FailureCase{"capture_terminated", "Exiting normally, received signal 15.",
                    "Exiting normally, received signal 15."},
        // ffmpeg.exe's gdigrab under Wine: it names the cause in its own line, and ffmpeg closes
        // with lines that name none, or only its "I/O error".
        FailureCase{"capture_gdigrab_cannot_capture", "Failed to capture image (error 31)",
                    "Failed to capture image (error 31)"},
        FailureCase{"capture_gdigrab_window_missing", "Can't find window 'Yoxdur', aborting.",
                    "Can't find window 'Yoxdur', aborting."},
        FailureCase{"capture_gdigrab_area_outside",
                    "Capture area (5000,0),(5320,240) extends outside window area "
                    "(0,0),(1280,720)desktop: I/O error",
                    "Capture area (5000,0),(5320,240) extends outside window area "
                    "(0,0),(1280,720)desktop: I/O error"}),
    [](const auto& info) { return std::string(info.param.fixture); });

// The texts the recorder builds from a capture's output: the box of a start that failed and
// the warning of a capture that ended by itself.
// A capture that fails at once is told at the start by the device's own words, not by ffmpeg's
// generic closing line.
TEST(StartBox, NamesTheCauseTheDeviceGave) {
  EXPECT_EQ(ravik_core::human_error(fixture("capture_gdigrab_window_missing.txt")),
            "Pəncərə tapılmadı — bağlanıb və ya adı dəyişib. Siyahını yeniləyin.");
  EXPECT_EQ(ravik_core::human_error(fixture("capture_gdigrab_cannot_capture.txt")), "");
}

TEST(FullDisk, TheStartBoxAndTheLostCaptureWarningSayItInAzerbaijani) {
  EXPECT_EQ(ravik_core::human_error(fixture("capture_disk_full_at_start.txt")), DISK_FULL);
  EXPECT_EQ(ravik_core::lost_capture_reason(fixture("capture_disk_full_while_recording.txt")),
            DISK_FULL);
  EXPECT_EQ(ravik_core::lost_capture_reason(fixture("capture_terminated.txt")),
            "Exiting normally, received signal 15.");
}

TEST(FullDisk, IsKnownInTheWordsOfEachSystem) {
  for (const char* text :
       {"x: No space left on device", "[WinError 112] There is not enough space on the disk.",
        "[WinError 39] The disk is full.", "[Errno 122] Disk quota exceeded"})
    EXPECT_TRUE(ravik_core::says_disk_full(text)) << text;
  // The Windows C run-time's word for a lack of memory is no full disk.
  EXPECT_FALSE(ravik_core::says_disk_full("av_malloc: Not enough space"));
}

TEST(CauseLine, SummariesAndStatisticsAloneNameNoCause) {
  EXPECT_EQ(ravik_core::cause_line("Error initializing output stream 0:0 -- \n\nConversion "
                                   "failed!\n[libx264 @ 0x5] kb/s:118.42\n"),
            "");
  EXPECT_EQ(ravik_core::cause_line(""), "");
}

}  // namespace
