/*
 * Drives run, probe_duration and compress with a real ffmpeg and, where ffmpeg cannot give the
 * needed output, a shell script. The run tests settle what counts as failure, which text comes
 * with it, and that neither a time-out nor a flood of output leaves the caller stuck. The probe
 * and compress tests build on the same fixture: they make small clips in a temporary folder, pass
 * them through and measure what comes back. Failures differ by layer: run returns them in its
 * result, probe_duration turns them into 0, and compress throws UserError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/error.h"
#include "core/paths.h"
#include "core/runner.h"
#include "core/text.h"
#include "tests/support/media.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"

using namespace ravik_core;
using ravik_test::TempFolder;
namespace fs = std::filesystem;

namespace {

class Runner : public testing::Test {
 protected:
  // ff_ is filled when the fixture is constructed, before SetUp runs; a fatal failure here makes
  // gtest skip the test body, so no test runs with an empty program path.
  void SetUp() override { ASSERT_FALSE(ff_.empty()) << "ffmpeg is not installed"; }
  const std::string ff_ = ffmpeg_path();
  TempFolder folder_;
};

TEST_F(Runner, StatusZeroWithErrorOutputIsSuccess) {
  // At this log level ffmpeg writes to its error output even when all goes well, so success has to
  // come from the exit status, and that text must not show up as an error.
  CommandResult result = run({ff_, "-hide_banner", "-loglevel", "info", "-f", "lavfi", "-i",
                              "nullsrc=s=16x16:d=0.2", "-f", "null", "-"});
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.error, "");
}

TEST_F(Runner, StatusOneWithoutOutputGivesEmptyText) {
  CommandResult result = run({ff_, "-loglevel", "quiet", "-i", folder_.file("missing.mp4")}, 60);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "");
}

TEST_F(Runner, FailureGivesTheErrorOutput) {
  CommandResult result = run({ff_, "-hide_banner", "-i", folder_.file("missing.mp4")});
  EXPECT_FALSE(result.ok);
  // The whole text is compared, closing newline included: run does not trim it. Without
  // -hide_banner, ffmpeg's version lines would stand in front.
  EXPECT_EQ(result.error, folder_.file("missing.mp4") + ": No such file or directory\n");
}

const std::string NO_FFMPEG = "ffmpeg tapılmadı — proqramı yenidən quraşdırın. (kod: Errno 2)";

TEST_F(Runner, MissingProgramIsSaidInAzerbaijaniWithTheSystemsCode) {
  CommandResult result = run({folder_.file("no-ffmpeg"), "-version"});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, NO_FFMPEG);
  // An empty program name gets the same text as a path where nothing exists.
  EXPECT_EQ(run({"", "-version"}).error, NO_FFMPEG);
}

// A file that is there but is no program: garbage marked as a program, and a program the user
// may not run.
TEST_F(Runner, FileThatIsNoProgramIsSaidInAzerbaijaniWithTheSystemsCode) {
  const std::string ff = folder_.file("ffmpeg");
  // These bytes begin with neither an ELF header nor "#!", so once the execute permission is set
  // the system refuses the file's format (8, ENOEXEC). Taking the permission away below changes
  // the refusal to 13, EACCES.
  ravik_test::write_file(ff, std::string(4096, '\x90'));
  fs::permissions(ff, fs::perms::owner_all);
  EXPECT_EQ(run({ff, "-version"}).error,
            "ffmpeg işə düşmədi — proqramı yenidən quraşdırın. (kod: Errno 8)");
  fs::permissions(ff, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(run({ff, "-version"}).error,
            "ffmpeg işə düşmədi — proqramı yenidən quraşdırın. (kod: Errno 13)");
}

TEST_F(Runner, TimeOutKillsTheChild) {
  // The random number keeps the process search from matching a child of another test run.
  const std::string marker = "ravik-timeout-" + std::to_string(std::random_device()());
  // The source has no duration and -re reads it at real-time speed, so only the time-out can end
  // this command.
  std::vector<std::string> cmd{
      ff_,         "-hide_banner",      "-re", "-f",   "lavfi", "-i", "nullsrc=s=16x16",
      "-metadata", "comment=" + marker, "-f",  "null", "-"};
  CommandResult result = run(cmd, 1);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, timeout_text(cmd, 1));
  EXPECT_TRUE(result.error.ends_with("timed out after 1 seconds"));
  // Looked up once, without waiting: the child must already be gone when run returns.
  EXPECT_FALSE(ravik_test::process_with_marker_exists(marker));

  result = run(cmd, 0.5);
  // The limit is printed as it was given, 1 without decimals and 0.5 with them.
  EXPECT_TRUE(result.error.ends_with("timed out after 0.5 seconds"));
  EXPECT_FALSE(ravik_test::process_with_marker_exists(marker));
}

// The picture data is 320 * 240 * 3 bytes * 100 frames = 23,040,000 bytes, far more than a pipe
// holds. If either output were left unread, ffmpeg would block on writing it; the limit of 300
// seconds turns such a hang into a failure.
TEST_F(Runner, FloodOnBothOutputsDoesNotBlock) {
  // About 23 MB of raw video on standard output and 100 KB of timing lines on the error output.
  CommandResult result =
      run({ff_, "-hide_banner", "-loglevel", "debug", "-debug_ts", "-f", "lavfi", "-i",
           "testsrc=s=320x240:d=4:r=25", "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
          300);
  EXPECT_TRUE(result.ok) << result.error;
}

TEST_F(Runner, LongErrorOutputGivesItsLast800CharactersDecoded) {
  // 3 MB of error output, then 1000 characters: "ə" and "x" taking turns, one invalid byte.
  std::string tail;
  // Gives 500 "x" and 499 "ə" of two bytes each, so counting bytes instead of characters would
  // give a different cut.
  for (int i = 0; i < 999; ++i) tail += (i % 2 ? "ə" : "x");
  // The last 10 bytes are "xəxəxəx", so the bad byte lands between two whole characters, eighth
  // from the end and well within the 800 kept.
  tail.insert(tail.size() - 10, "\xFF");
  ravik_test::write_file(folder_.path() / "tail.bin", tail);
  // With sh -c, the argument after the script becomes $0, here the tail file. The zeros on
  // standard output come between the two parts of the error output, so both pipes must be drained
  // for the tail to arrive.
  CommandResult result = run(
      {"/bin/sh", "-c",
       "head -c 3000000 /dev/zero | tr '\\0' 'z' >&2; head -c 5000000 /dev/zero; cat \"$0\" >&2; "
       "exit 3",
       folder_.file("tail.bin")},
      300);
  EXPECT_FALSE(result.ok);
  const std::string decoded = decode_utf8(tail);
  EXPECT_EQ(char_count(result.error), 800u);
  EXPECT_EQ(result.error, last_chars(decoded, 800));
  // The invalid byte comes out as U+FFFD, these three bytes in UTF-8.
  EXPECT_NE(result.error.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST_F(Runner, ArgumentsReachFfmpegUnchanged) {
  // Splitting, unquoting or re-encoding this name on the way would leave the file under another
  // name or make ffmpeg fail.
  const std::string name = folder_.file("a b 'c' \"d\" \\e\\ ş ə — 视频.mkv");
  CommandResult result = run({ff_, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                              "nullsrc=s=16x16:d=0.2", "-c:v", "ffv1", name});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(fs::exists(name));
}

class Probe : public Runner {};

TEST_F(Probe, ClipsOfKnownLength) {
  const std::string video = folder_.file("clip 2.4s.mp4");
  ravik_test::make_video(video, 64, 48, 2.4);  // 12 frames at 5 per second
  EXPECT_NEAR(probe_duration(ff_, video), 2.4, 1e-9);

  const std::string sound = folder_.file("səs.wav");
  // Over a minute long, so the minutes have to be counted in: 1 min 23.45 s. At 8000 samples per
  // second that is exactly 667,600 samples, hence the tight tolerance.
  ravik_test::ffmpeg_ok(
      {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "83.45", "-c:a", "pcm_u8", sound});
  EXPECT_NEAR(probe_duration(ff_, sound), 83.45, 1e-9);
}

TEST_F(Probe, TextFileNamedMp4GivesZero) {
  ravik_test::write_file(folder_.path() / "t.mp4", "hello, this is not a video\n");
  EXPECT_EQ(probe_duration(ff_, folder_.file("t.mp4")), 0.0);
}

TEST_F(Probe, MissingFileOrProgramGivesZero) {
  EXPECT_EQ(probe_duration(ff_, folder_.file("missing.mp4")), 0.0);
  // The clip is a good one, so the missing program alone accounts for the 0.
  ravik_test::make_video(folder_.file("v.mp4"), 64, 48, 1);
  EXPECT_EQ(probe_duration(folder_.file("no-ffmpeg"), folder_.file("v.mp4")), 0.0);
}

class Compress : public Runner {};

TEST_F(Compress, TallSourceBecomes720LinesWithEvenWidthAndAspect) {
  const std::string src = folder_.file("clip.final.mp4");
  ravik_test::make_video(src, 1366, 1080, 0.4);
  std::string small = compress(src, ff_);
  // Only the last extension is split off; the dot inside the name stays.
  EXPECT_EQ(small, folder_.file("clip.final_kicik.mp4"));
  auto [w, h] = ravik_test::video_size(small);
  EXPECT_EQ(h, 720);
  EXPECT_EQ(w % 2, 0);
  // The exact width would be 910.67; the tolerance leaves room for rounding to an even neighbour,
  // 910 or 912.
  EXPECT_NEAR(w, 1366.0 * 720 / 1080, 2.0);
}

TEST_F(Compress, PortraitSourceKeepsItsAspect) {
  const std::string src = folder_.file("portrait.mp4");
  ravik_test::make_video(src, 1000, 1500, 0.4);
  auto [w, h] = ravik_test::video_size(compress(src, ff_));
  // The limit applies to the height even when it is the longer side: 1500 to 720 is a factor of
  // 0.48, and 1000 * 0.48 = 480.
  EXPECT_EQ(h, 720);
  EXPECT_EQ(w, 480);
}

TEST_F(Compress, SmallSourceKeepsItsHeightAndFindsFfmpegItself) {
  const std::string src = folder_.file("small.mp4");
  ravik_test::make_video(src, 320, 240, 0.4);
  auto [w, h] = ravik_test::video_size(compress(src));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST_F(Compress, OverwritesAnEarlierSmallCopy) {
  const std::string src = folder_.file("v.mp4");
  ravik_test::make_video(src, 160, 120, 1);
  ravik_test::write_file(folder_.path() / "v_kicik.mp4", "an earlier, broken small copy");
  std::string small = compress(src, ff_);
  // The old text would probe as 0, so a length near 1 shows it was replaced. The tolerance is a
  // little over one frame, 0.2 s at 5 per second.
  EXPECT_NEAR(probe_duration(ff_, small), 1.0, 0.25);
  EXPECT_EQ(ravik_test::video_size(small), std::make_pair(160, 120));
}

TEST_F(Compress, BrokenSourceFailsWithThePrefixedText) {
  ravik_test::write_file(folder_.path() / "t.mp4", "hello, this is not a video\n");
  try {
    compress(folder_.file("t.mp4"), ff_);
    FAIL() << "no error";
  } catch (const UserError& e) {
    const std::string text = e.what();
    EXPECT_TRUE(text.starts_with("Kiçiltmək alınmadı: ")) << text;
    EXPECT_NE(text.find("Invalid data found"), std::string::npos) << text;
    // The prefix takes 20 characters, which leaves at most 300 for ffmpeg's own text.
    EXPECT_LE(char_count(text), 320u);
  }
}

TEST_F(Compress, MissingFfmpegFailsWithTheLaunchError) {
  ravik_test::make_video(folder_.file("v.mp4"), 64, 48, 0.4);
  try {
    compress(folder_.file("v.mp4"), folder_.file("no-ffmpeg"));
    FAIL() << "no error";
  } catch (const UserError& e) {
    // The source is valid, and the launch error follows the prefix whole.
    EXPECT_EQ(std::string(e.what()), "Kiçiltmək alınmadı: " + NO_FFMPEG);
  }
}

}  // namespace
