/*
 * Runs real child processes through ChildProcess and checks starting, feeding, reading, stopping
 * and killing them. The capture tests share one path: a command is built and started with piped
 * input and error output, a background thread reads that output for a sign that frames are
 * arriving, then "q" is written and the exit status and finished file are checked. The remaining
 * tests use short-lived children to pin down exit codes, launch errors and pipe behaviour. Tests
 * that need a display skip themselves without one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/commands.h"
#include "core/constants.h"
#include "core/paths.h"
#include "core/runner.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/media.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"

using namespace ravik_core;
using platform::ChildOptions;
using platform::ChildProcess;
using platform::StdStream;
using ravik_test::TempFolder;
using ravik_test::wait_until;
namespace fs = std::filesystem;

namespace {

// Reads a child's error output one byte at a time, as the recorder's watcher does, noting
// when a capture marker has been seen and keeping everything it read.
class Watcher {
 public:
  // The thread takes over the pipe and blocks in read on its own, so the test can poll the atomic
  // flags meanwhile. The lambda is mutable because it reads from the pipe it owns.
  explicit Watcher(platform::PipeReader pipe)
      : thread_([this, pipe = std::move(pipe)]() mutable {
          try {
            char byte;
            while (pipe.read(&byte, 1) == 1) {
              text_ += byte;
              // Checked after each byte, so a marker is noticed the moment its last character
              // arrives: "frame" does not match, the following "=" does.
              if (!marker_seen_ && (text_.ends_with("Press [q]") || text_.ends_with("frame=")))
                marker_seen_ = true;
            }
          } catch (...) {
            // An exception leaving a thread's function would terminate the whole test program, so
            // it becomes a flag instead.
            failed_ = true;
          }
          // Stored last, after the final change to text_ and failed_. Whoever sees it true can
          // therefore read both without racing the thread.
          ended_ = true;
        }) {}
  // Blocks until the pipe ends or fails.
  ~Watcher() { thread_.join(); }
  bool marker_seen() const { return marker_seen_; }
  bool ended() const { return ended_; }
  bool failed() const { return failed_; }
  // Only once ended() holds.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::atomic<bool> marker_seen_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> failed_{false};
  // Must stay the last member: members are initialised in declaration order, and the thread uses
  // the ones above as soon as it starts.
  std::thread thread_;
};

ChildOptions capture_options() {
  ChildOptions options;
  options.stdin_mode = StdStream::pipe;
  options.stdout_mode = StdStream::null_device;
  options.stderr_mode = StdStream::pipe;
  options.windows_creation_flags = NO_WINDOW;
  return options;
}

class Capture : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test tries to launch an empty
  // path.
  void SetUp() override { ASSERT_FALSE(ff_.empty()) << "ffmpeg is not installed"; }

  // Starts the capture, waits for its first frame, stops it with "q" and checks the file.
  void record_and_stop(const Args& cmd, const std::string& out) {
    ChildProcess child = ChildProcess::start(cmd, capture_options());
    Watcher watcher(child.take_stderr());
    // Also stops waiting when the output ends, so an ffmpeg that fails at once is reported by the
    // next check rather than after the full timeout.
    ASSERT_TRUE(wait_until([&] { return watcher.marker_seen() || watcher.ended(); }, 60));
    ASSERT_TRUE(child.running()) << "ffmpeg ended early";
    ASSERT_TRUE(watcher.marker_seen());
    ASSERT_TRUE(child.stdin_pipe().write_all("q"));
    std::optional<int> status = child.wait_for(15);
    ASSERT_TRUE(status.has_value()) << "ffmpeg did not stop after q";
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.exit_code(), std::optional<int>(0));
    // The process can be gone before the watcher has read its last output; text() below may be
    // read only after this.
    ASSERT_TRUE(wait_until([&] { return watcher.ended(); }, 60));
    EXPECT_FALSE(watcher.failed());
    EXPECT_GT(probe_duration(ff_, out), 0.0) << watcher.text();
  }

  const std::string ff_ = ffmpeg_path();
  TempFolder folder_;
};

TEST_F(Capture, TestSourceStopsOnQAndCompletesTheFile) {
  const std::string out = folder_.file("v 1.mkv");
  // The picture size comes from the 65x49 source, not from the 64x48 rectangle. "-re" paces the
  // source to real time.
  record_and_stop(capture_cmd(ff_, Area::rect(0, 0, 64, 48), 30, out, true,
                              {"-re", "-f", "lavfi", "-i", "testsrc=size=65x49:rate=30"}),
                  out);
  // The capture's pad filter made the odd test picture even.
  EXPECT_EQ(ravik_test::video_size(out), std::make_pair(66, 50));
}

TEST_F(Capture, ScreenRectangleOfTheVirtualDesktop) {
  if (!platform::env_var("DISPLAY")) GTEST_SKIP() << "no X display (run through scripts/test)";
  const std::string out = folder_.file("screen.mkv");
  // Here odd sizes are rounded down, 161x121 to 160x120, whereas the test source's picture is
  // padded up.
  record_and_stop(capture_cmd(ff_, Area::rect(10, 20, 161, 121), 30, out), out);
  EXPECT_EQ(ravik_test::video_size(out), std::make_pair(160, 120));
}

TEST_F(Capture, OneWindowByItsId) {
  if (!platform::env_var("DISPLAY")) GTEST_SKIP() << "no X display (run through scripts/test)";
  // The random number keeps the search from matching a window left by another run.
  const std::string title = "ravik-window-" + std::to_string(std::random_device()());
  ChildProcess window = ChildProcess::start(
      {"xmessage", "-title", title, "-geometry", "+50+50", "Bu pəncərə yazılır"}, {});
  std::string id_text;
  // The window appears some time after xmessage starts, so each try launches a new search until
  // one prints an id.
  ASSERT_TRUE(wait_until(
      [&] {
        ChildOptions options;
        options.stdout_mode = StdStream::pipe;
        ChildProcess search = ChildProcess::start({"xdotool", "search", "--name", title}, options);
        id_text = search.take_stdout().read_to_end();
        search.wait();
        return !id_text.empty();
      },
      60));
  // Parsing stops at the first character that is not a digit, so the line break after the id does
  // no harm.
  const std::uint64_t id = std::stoull(id_text);
  const std::string out = folder_.file("window.mkv");
  record_and_stop(capture_cmd(ff_, Area::window(title), 30, out, false, {}, id), out);
  auto [w, h] = ravik_test::video_size(out);
  EXPECT_GT(w, 0);
  EXPECT_LT(w, 1920);  // the window, not the whole screen
}

TEST(ChildProcess, KillEndsARunningChild) {
  const std::string ff = ffmpeg_path();
  // nullsrc has no end of its own, so the child is still running when the checks below look at it.
  ChildProcess child = ChildProcess::start({ff, "-hide_banner", "-loglevel", "quiet", "-re", "-f",
                                            "lavfi", "-i", "nullsrc", "-f", "null", "-"},
                                           {});
  EXPECT_TRUE(child.running());
  EXPECT_EQ(child.wait_for(0.05), std::nullopt);
  EXPECT_EQ(child.exit_code(), std::nullopt);
  child.kill();
  // Death by a signal is reported as the negative signal number: SIGKILL is 9, hence -9.
  EXPECT_EQ(child.wait(), -9);
  EXPECT_FALSE(child.running());
  child.kill();  // a second kill of an ended child does nothing
  EXPECT_EQ(child.exit_code(), std::optional<int>(-9));
}

TEST(ChildProcess, DestroyingItKillsTheChild) {
  const std::string marker = "ravik-owned-" + std::to_string(std::random_device()());
  {
    // The inner block ends the child's lifetime before the last check. The marker travels as a
    // metadata value, which puts it on the command line.
    ChildProcess child = ChildProcess::start(
        {ffmpeg_path(), "-hide_banner", "-loglevel", "quiet", "-re", "-f", "lavfi", "-i", "nullsrc",
         "-metadata", "comment=" + marker, "-f", "null", "-"},
        {});
    // Right after the spawn the child may not have replaced its image yet: wait for it.
    ASSERT_TRUE(
        ravik_test::wait_until([&] { return ravik_test::process_with_marker_exists(marker); }));
  }
  // Checked once, without waiting: the child must be gone by the time the destructor returns.
  EXPECT_FALSE(ravik_test::process_with_marker_exists(marker));
}

TEST(ChildProcess, LaunchFailureCarriesTheSystemsText) {
  try {
    ChildProcess::start({"/nonexistent/ffmpeg", "-version"}, capture_options());
    FAIL() << "started";
  } catch (const platform::ProcessError& e) {
    EXPECT_STREQ(e.what(), "[Errno 2] No such file or directory: '/nonexistent/ffmpeg'");
  }
}

TEST(ChildProcess, WritingToAChildThatHasGoneFailsQuietly) {
  ChildProcess child = ChildProcess::start({ffmpeg_path(), "-version"}, capture_options());
  child.take_stderr();
  EXPECT_EQ(child.wait(), 0);
  // Without care this write would end the test program with SIGPIPE.
  EXPECT_FALSE(child.stdin_pipe().write_all(std::string(1 << 20, 'q')));
  // A later, one-byte write must fail in the same way after the large one has failed.
  EXPECT_FALSE(child.stdin_pipe().write_all("q"));
}

TEST(ChildProcess, NullDeviceInputIsEmpty) {
  ChildOptions options;
  options.stdout_mode = StdStream::pipe;
  // stdin_mode is left at its default, which must give an empty input: wc then counts 0 bytes
  // instead of waiting for some.
  ChildProcess child = ChildProcess::start({"/bin/sh", "-c", "wc -c"}, options);
  EXPECT_EQ(child.take_stdout().read_to_end(), "0\n");
  EXPECT_EQ(child.wait(), 0);
}

TEST(ChildProcess, ReadToEndKeepsTheTail) {
  ChildOptions options;
  options.stdout_mode = StdStream::pipe;
  ChildProcess child =
      ChildProcess::start({"/bin/sh", "-c", "head -c 300000 /dev/zero; printf END"}, options);
  // The child writes 300000 zero bytes and "END", 300003 in all. Keeping the last 5 leaves two
  // zeros and the three letters.
  std::string tail = child.take_stdout().read_to_end(5);
  // The explicit length is needed because the literal starts with a zero byte, where a plain
  // conversion would stop and give an empty string.
  EXPECT_EQ(tail, std::string("\0\0END", 5));
  EXPECT_EQ(child.wait(), 0);
}

// A pipe end changes hands whole: the source is left closed, and an end that is assigned over
// closes the handle it held, which the child sees as the end of its input.
TEST(ChildProcess, PipeEndsMoveTheirHandleAndCloseTheOneTheyHeld) {
  ChildOptions options;
  options.stdin_mode = StdStream::pipe;
  options.stdout_mode = StdStream::pipe;
  ChildProcess child = ChildProcess::start({"cat"}, options);

  platform::PipeWriter input = std::move(child.stdin_pipe());
  EXPECT_FALSE(child.stdin_pipe().is_open());
  ASSERT_TRUE(input.is_open());
  platform::PipeReader output;
  // Assigned rather than constructed, so that move assignment onto a closed end is covered too.
  output = child.take_stdout();
  ASSERT_TRUE(output.is_open());
  EXPECT_FALSE(child.take_stdout().is_open());

  EXPECT_TRUE(input.write_all("handed over"));
  // cat exits only when its input ends, so without this the read_to_end below would never return.
  input = platform::PipeWriter();
  EXPECT_FALSE(input.is_open());
  EXPECT_EQ(output.read_to_end(), "handed over");
  EXPECT_EQ(child.wait_for(30.0), 0);
}

}  // namespace
