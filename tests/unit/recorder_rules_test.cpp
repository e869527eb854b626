// The recorder's rules that need no ffmpeg: the plain-language start errors, the temporary
// folder's name, what the watcher keeps of ffmpeg's error output, and a recorder that was
// never started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/capture_log.h"
#include "core/error.h"
#include "core/recorder.h"
#include "core/text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::CaptureLog;
using ravik_core::human_error;

// The four messages are compared whole with EXPECT_EQ, so a changed wording in the recorder has to
// be changed here too. FOLDER also serves the start test with a NUL in its folder name.
const std::string WINDOW = "Pəncərə tapılmadı — bağlanıb və ya adı dəyişib. Siyahını yeniləyin.";
const std::string AREA = "Seçilən sahə səhvdir — yenidən seçin.";
const std::string FOLDER = "Qovluğa yazmaq olmur — başqa qovluq seçin.";
const std::string DISK_FULL = "Diskdə yer qalmayıb — yer boşaldın və ya başqa qovluq seçin.";

// An empty `expected` means that human_error finds no known reason in the log, as for "Conversion
// failed!".
struct HumanErrorCase {
  std::string log;
  std::string expected;
};

class HumanError : public ::testing::TestWithParam<HumanErrorCase> {};

TEST_P(HumanError, GivesTheFirstMatchingReason) {
  EXPECT_EQ(human_error(GetParam().log), GetParam().expected) << GetParam().log;
}

// The rows fix both the words and their order. Case does not count. The area needs "invalid" and
// "size" together, in either order: "Invalid data found when processing input" has no "size" and
// gives nothing. The disk-full row holds both words as well, so human_error has to let the full
// disk win over the area, or a user out of space would be told to select the area again.
INSTANTIATE_TEST_SUITE_P(
    Table, HumanError,
    ::testing::Values(HumanErrorCase{"[gdigrab @ 0x1] Can't find window 'Notepad', aborting.",
                                     WINDOW},
                      HumanErrorCase{"CANNOT FIND WINDOW", WINDOW},
                      HumanErrorCase{"cannot find window", WINDOW},
                      HumanErrorCase{"Invalid argument\nframe size 0x0", AREA},
                      HumanErrorCase{"sIzE first ... then INVALID", AREA},
                      HumanErrorCase{"Invalid data found when processing input", ""},
                      HumanErrorCase{"v1.mkv: Permission denied", FOLDER},
                      HumanErrorCase{"Access is denied.", FOLDER},
                      // Several reasons at once: the window comes first, then the area.
                      HumanErrorCase{"permission denied; can't find window", WINDOW},
                      HumanErrorCase{"invalid size; access is denied", AREA},
                      // A full disk's output holds "size=" in its progress lines.
                      HumanErrorCase{"frame=    1 size=       1kB\nInvalid argument\n"
                                     "av_interleaved_write_frame(): No space left on device",
                                     DISK_FULL},
                      HumanErrorCase{"Conversion failed!", ""}, HumanErrorCase{"", ""}));

// Two digits each for hour, minute and second, then six for the microseconds, all zero-padded:
// 14:03:09 and 512 µs give 140309 and 000512. The date is left out, and recording_start reads the
// time of day back from these digits, so a change of the format breaks taking over folders left
// behind.
TEST(TempFolderName, IsHourMinuteSecondAndMicroseconds) {
  EXPECT_EQ(ravik_core::temp_folder_name({2025, 3, 7, 14, 3, 9, 512}), ".yazilir_140309000512");
  EXPECT_EQ(ravik_core::temp_folder_name({2025, 12, 31, 0, 0, 0, 999999}), ".yazilir_000000999999");
}

// The constructor only settles names. It neither looks for the ffmpeg it is given nor touches the
// disk, which is why a path with no program behind it will do here.
TEST(NewRecorder, NamesItsFolderInsideOutDirAndCreatesNothing) {
  ravik_test::TempFolder temp;
  std::string out = temp.file("yeni qovluq");
  ravik_core::RecorderOptions options;
  options.out_dir = out;
  options.ff = "/no/such/ffmpeg";
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 640, 480), options);

  fs::path tmp(recorder.tmp());
  EXPECT_EQ(tmp.parent_path(), fs::path(out));
  EXPECT_TRUE(tmp.filename().string().starts_with(".yazilir_"));
  // The digits come from the clock, so only their number can be checked: 2 + 2 + 2 for the time
  // and 6 for the microseconds.
  EXPECT_EQ(tmp.filename().string().size(), std::string(".yazilir_").size() + 12);
  EXPECT_EQ(recorder.ff(), "/no/such/ffmpeg");
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::idle);
  EXPECT_EQ(recorder.elapsed(), 0.0);
  EXPECT_TRUE(recorder.segments().empty());
  // The output folder itself must be absent too, not just the temporary one inside it.
  EXPECT_FALSE(fs::exists(out));
}

TEST(NewRecorder, AnOutputFolderWithANulGivesTheFolderErrorAndCreatesNothing) {
  ravik_test::TempFolder temp;
  ravik_core::RecorderOptions options;
  // The length 2 is needed: built from the literal alone, the string would end at the NUL and be
  // empty. A system call that takes a C string would stop at the same place and see the existing
  // `temp` folder, so a start that went ahead could write there.
  options.out_dir = temp.path().string() + std::string("\0x", 2);
  options.ff = "/no/such/ffmpeg";
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 640, 480), options);
  try {
    recorder.start();
    // ADD_FAILURE lets the test go on to the state and folder checks below, where FAIL would
    // return at once.
    ADD_FAILURE() << "started";
  } catch (const ravik_core::UserError& e) {
    EXPECT_EQ(std::string(e.what()), FOLDER);
  }
  // Still idle, because this start is refused before anything is under way. A start that fails on
  // launching ffmpeg ends in `stopped` instead, as RecorderStartFailure expects.
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::idle);
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

// Callers that leave a field unset get these values. System sound is on by default, so a test that
// wants no sound has to switch it off itself.
TEST(NewRecorder, DefaultsFollowTheRecordersKeywords) {
  ravik_core::RecorderOptions options;
  EXPECT_EQ(options.fps, 30);
  EXPECT_TRUE(options.cursor);
  EXPECT_TRUE(options.sys_audio);
  EXPECT_FALSE(options.mic);
  EXPECT_EQ(options.mic_name, "");
  EXPECT_TRUE(options.test_source.empty());
  EXPECT_EQ(options.prefix, "Ekran");
}

// Feeds text to a log one byte at a time, each byte at its own clock reading (its index), the
// wall clock standing at `wall_now`.
void feed(CaptureLog& log, const std::string& bytes, double first_time = 0, double wall_now = 0) {
  for (std::size_t i = 0; i < bytes.size(); ++i) log.add(bytes[i], first_time + i, wall_now);
}

struct MarkerCase {
  std::string output;
  std::optional<double> v0_real;  // the index of the byte that completes the first marker
};

class Markers : public ::testing::TestWithParam<MarkerCase> {};

// With feed's default first time of 0, a clock reading equals a byte's index, so the expected
// number can be counted off in the text.
TEST_P(Markers, TimeTheByteThatCompletesTheFirstMarker) {
  CaptureLog log;
  feed(log, GetParam().output);
  EXPECT_EQ(log.v0_real(), GetParam().v0_real) << GetParam().output;
}

// "Press [q]" has 9 bytes, so it is complete at index 8, and "frame=" at index 5. In the matroska
// row 19 bytes and a line end come first, so "Press [q]" starts at 20 and ends at 28. Either
// marker will do, whichever is complete first, but the case of the letters counts and a marker one
// byte short gives no time.
INSTANTIATE_TEST_SUITE_P(
    Table, Markers,
    ::testing::Values(MarkerCase{"Press [q] to stop, [?] for help\n", 8.0},
                      MarkerCase{"frame=    1 fps=0.0 q=0.0 size=", 5.0},
                      // Inside a longer line, and later markers change nothing.
                      MarkerCase{"Xframe=1 Press [q] frame=2", 6.0},
                      MarkerCase{"Output #0, matroska\nPress [q]\nframe=", 28.0},
                      MarkerCase{"Press [Q] Frame= press [q]", std::nullopt},
                      MarkerCase{"Press [q", std::nullopt}, MarkerCase{"", std::nullopt}));

TEST(MarkerReads, BytesReadTogetherShareTheTimeOfTheirRead) {
  // "fra" comes in one read at 10, "me=" in the next at 20: the marker was complete at 20.
  CaptureLog log;
  // The log has to keep the unfinished "fra" from one call to the next, since a read can end
  // anywhere in a marker.
  log.add(std::string_view("banner\nfra"), 10, 0);
  EXPECT_EQ(log.v0_real(), std::nullopt);
  log.add(std::string_view("me=   1 [q] command received"), 20, 0);
  EXPECT_EQ(log.v0_real(), 20.0);
  EXPECT_EQ(log.quit_seen(), 20.0);
  // Another "frame=" at 30 must not move the time, which belongs to the first marker alone.
  log.add(std::string_view("frame=   2"), 30, 0);
  EXPECT_EQ(log.v0_real(), 20.0);
}

// `written` is in seconds, and nullopt means no usable progress line. `name` becomes part of the
// test's name, so GoogleTest needs it unique and made of letters, digits or underscores.
struct ProgressCase {
  const char* name;
  std::string output;
  std::optional<double> written;
};

class VideoWritten : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(VideoWritten, IsTheTimeOfFfmpegsLatestProgressLine) {
  CaptureLog log;
  feed(log, GetParam().output);
  if (GetParam().written) {
    // ASSERT rather than EXPECT, because the next line dereferences the optional and must not run
    // when it is empty.
    ASSERT_TRUE(log.video_written());
    EXPECT_NEAR(*log.video_written(), *GetParam().written, 1e-9);
  } else {
    EXPECT_EQ(log.video_written(), std::nullopt);
  }
}

// The time is turned into seconds: 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5, and a minus sign
// applies to the whole. Only a line closed by \r or \n counts, since a number still being written
// could be read short. A "time=" in a line that is no progress line, such as the Duration line, is
// passed over.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoWritten,
    ::testing::Values(
        ProgressCase{"FinalLineAfterTheQuit",
                     "frame=   12 fps=0.0 q=16.0 size=       1kB time=00:00:00.60 bitrate=   "
                     "7.5kbits/s speed=1.13x    \r\n\n[q] command received. Exiting.\n\nframe=   "
                     "26 fps= 25 q=17.0 Lsize=      20kB time=00:00:01.06 bitrate= 156.6kbits/s\n",
                     1.06},
        ProgressCase{"HoursAndMinutes", "frame=99999 time=01:02:03.50 bitrate=1\r", 3723.5},
        ProgressCase{"NotYetAtTheStartOfTheFile", "frame=    0 time=-00:00:00.03 x\r", -0.03},
        ProgressCase{"NoTimeYet", "frame=    0 fps=0.0 size=N/A time=N/A bitrate=N/A\r",
                     std::nullopt},
        ProgressCase{"LineNotEndedYet", "frame=   26 time=00:00:01.06 bitrate=", std::nullopt},
        ProgressCase{"NoProgressLine", "  Duration: N/A, start: 5.0, time=00:00:09.00\n",
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The stamp is a wall clock time in seconds since 1970. The closing line end matters: the test of
// the unfinished line cuts off exactly that byte.
const std::string X11GRAB_INPUT =
    "Input #0, x11grab, from ':90+100,100':\n"
    "  Duration: N/A, start: 1765000000.250000, bitrate: 221184 kb/s\n";

// The wall clock reads .75 and the stamp .25, so the first frame came 0.5 s before the line was
// read, and the same 0.5 s is taken from the recording clock's reading at the line end.
TEST(FirstFrame, WallClockStartStampIsMappedOntoTheRecordingClock) {
  CaptureLog log;
  const double wall_now = 1765000000.75;
  feed(log, X11GRAB_INPUT, 0, wall_now);
  // Read with the line end at clock reading size - 1, half a second after the stamp.
  const double line_end = static_cast<double>(X11GRAB_INPUT.size() - 1);
  ASSERT_TRUE(log.first_frame());
  EXPECT_DOUBLE_EQ(*log.first_frame(), line_end - 0.5);
}

TEST(FirstFrame, IsAbsentUntilTheLineHasEnded) {
  CaptureLog log;
  feed(log, X11GRAB_INPUT.substr(0, X11GRAB_INPUT.size() - 1), 0, 1765000000.75);
  EXPECT_FALSE(log.first_frame());
  // A carriage return ends the line as well as \n does. The clock reading that counts is the one
  // of this byte, so 500 - 0.5 gives 499.5.
  log.add('\r', 500, 1765000000.75);
  EXPECT_DOUBLE_EQ(*log.first_frame(), 499.5);
}

TEST(FirstFrame, StampsOfTheInputsOwnTimeLineAreNoWallClock) {
  CaptureLog log;
  feed(log, "Input #0, lavfi, from 'testsrc':\n  Duration: N/A, start: 0.000000, bitrate: N/A\n", 0,
       1765000000.0);
  EXPECT_FALSE(log.first_frame());
  // Only the first input's line counts, even when a later one would do.
  feed(log, "  Duration: N/A, start: 1765000000.000000, bitrate: N/A\n", 0, 1765000000.0);
  EXPECT_FALSE(log.first_frame());
}

// A stamp an hour away from the wall clock cannot be the moment of a frame just captured, and
// using it would place the first frame an hour off. The tests settle only that half a second is
// accepted and an hour is not.
TEST(FirstFrame, StampFarFromTheWallClockIsIgnored) {
  CaptureLog log;
  feed(log, X11GRAB_INPUT, 0, 1765000000.25 + 3600);
  EXPECT_FALSE(log.first_frame());
}

// Exactly 20000 bytes are still kept whole; the 20001st sets off the cut, and that byte is itself
// among the 4000 left.
TEST(CaptureLogBuffer, AboveTwentyThousandBytesIsCutToTheLastFourThousand) {
  CaptureLog log;
  feed(log, std::string(20000, 'a'));
  EXPECT_EQ(log.buffered_bytes(), 20000u);
  log.add('b', 0, 0);
  EXPECT_EQ(log.buffered_bytes(), 4000u);
  EXPECT_FALSE(log.v0_real());
}

// The "m" is byte 20001 and cuts the buffer to 4000 bytes ending in "fram"; "e" and "=" then make
// 4002. Their clock readings are 100, 101 and 102, so the marker is complete at 102. A cut that
// dropped the tail would lose the start of the marker.
TEST(CaptureLogBuffer, MarkerSplitByACutIsStillFoundWhenCompleted) {
  CaptureLog log;
  feed(log, std::string(19997, 'a') + "fra");
  EXPECT_EQ(log.buffered_bytes(), 20000u);
  feed(log, "me=", 100);
  EXPECT_EQ(log.v0_real(), 102.0);
  EXPECT_EQ(log.buffered_bytes(), 4002u);
}

struct LastLineCase {
  const char* name;
  std::string log;
  std::string line;
};

class LastErrorLine : public ::testing::TestWithParam<LastLineCase> {};

TEST_P(LastErrorLine, IsTheLastLineAfterTheStartThatIsNoProgress) {
  EXPECT_EQ(ravik_core::last_error_line(GetParam().log), GetParam().line);
}

// The last line describes the output, yet it comes after "Press [q]" and looks like an error. Once
// a "frame=" line follows, it no longer counts.
const std::string STARTED =
    "Input #0, x11grab, from ':90':\n  Stream #0:0: Video: rawvideo\n"
    "Press [q] to stop, [?] for help\nOutput #0, matroska, to 'v1.mkv':\n"
    "      cpb: bitrate max/min/avg: 0/0/0 buffer size: 0 vbv_delay: N/A\n";

// A "size=" line is skipped as progress but does not mark a first frame, so in that row the cpb
// line remains the answer, with its leading blanks cut. Without any "Press [q]" the whole text is
// searched, as the "bad input" row shows.
INSTANTIATE_TEST_SUITE_P(
    Table, LastErrorLine,
    ::testing::Values(
        LastLineCase{"killed_while_capturing",
                     STARTED + "frame=   10 fps=0.0 q=0.0 size=0kB\rframe=   40 fps= 30 q=23.0\r",
                     ""},
        LastLineCase{"error_after_progress",
                     STARTED +
                         "frame=   40 fps= 30 q=23.0 size=  256kB\r[x11grab @ 0x55] Cannot get "
                         "the image data event_error: response_type:0 error_code:9\n"
                         "frame=   41 fps= 30 q=23.0 size=  256kB\r",
                     // The device's own failure, without its "[name @ address]" head.
                     "Cannot get the image data event_error: response_type:0 error_code:9"},
        LastLineCase{"last_of_two_errors_trailing_blanks_cut",
                     STARTED + "first error\r\nv1.mkv: No space left on device   \n",
                     "v1.mkv: No space left on device"},
        LastLineCase{"size_line_is_progress", STARTED + "size=     256kB time=00:00:01.00\n",
                     "cpb: bitrate max/min/avg: 0/0/0 buffer size: 0 vbv_delay: N/A"},
        LastLineCase{"output_description_before_the_first_frame_is_no_error",
                     STARTED + "frame=    1 fps=0.0\rframe=   30 fps= 30\r", ""},
        LastLineCase{"banner_only_without_start", "Input #0, x11grab\nbad input\n", "bad input"},
        LastLineCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureLogBuffer, EndTimeIsAbsentUntilTheOutputEnds) {
  CaptureLog log;
  feed(log, "frame=");
  EXPECT_FALSE(log.ended_at());
  log.end();
  EXPECT_TRUE(log.ended_at());
}

// The limit counts characters, not bytes: the 700 pairs are 1400 characters in 2100 bytes and come
// back whole, while a limit of 1500 bytes would leave only 1000 characters.
TEST(CaptureLogBuffer, LogIsAbsentUntilTheEndThenTheLast1500Characters) {
  CaptureLog log;
  std::string text;
  for (int i = 0; i < 700; ++i) text += "ə" + std::to_string(i % 10);  // 3 bytes a pair
  feed(log, text);
  EXPECT_FALSE(log.log());
  log.end();
  ASSERT_TRUE(log.log());
  EXPECT_EQ(ravik_core::char_count(*log.log()), 1400u);
  // More output followed by a second end() replaces the log, which now holds the newest 1500
  // characters only.
  feed(log, std::string(5000, 'x'));
  log.end();
  EXPECT_EQ(*log.log(), std::string(1500, 'x'));
}

// Neither 0xFF nor 0xFE can occur in UTF-8. Each becomes a U+FFFD of its own, written EF BF BD,
// and the text around them stays as it was.
TEST(CaptureLogBuffer, UndecodableBytesBecomeReplacementCharacters) {
  CaptureLog log;
  feed(log, "Error \xff\xfe opening");
  log.end();
  EXPECT_EQ(*log.log(), "Error \xEF\xBF\xBD\xEF\xBF\xBD opening");
}

// Two limits work one after the other: the buffer is cut by bytes while output arrives, and the
// 1500 characters are taken from what is left at the end. With long letters the first limit is the
// tighter one.
TEST(CaptureLogBuffer, CutCanLeaveFewerThan1500CharactersOfLongLetters) {
  // 4-byte characters: after the cut the 4000 bytes kept hold only 1000 of them.
  CaptureLog log;
  std::string emoji = "\xF0\x9F\x8E\xA5";
  std::string text;
  for (int i = 0; i < 5001; ++i) text += emoji;  // 20004 bytes: cut at byte 20001
  feed(log, text);
  log.end();
  ASSERT_TRUE(log.log());
  std::string kept = *log.log();
  // The 4003 bytes kept begin with the last three bytes of a character: three U+FFFD, then
  // 1000 whole characters.
  EXPECT_EQ(ravik_core::char_count(kept), 1003u);
  EXPECT_TRUE(kept.starts_with("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" + emoji));
}

}  // namespace
