// The watcher on a real child's error output: what it keeps and when it times the marker.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/capture_log.h"
#include "core/clock.h"
#include "core/text.h"
#include "platform/process.h"
#include "tests/support/wait_until.h"

namespace {

using ravik_core::CaptureLog;

// A watcher on the child's error output.
std::shared_ptr<CaptureLog> watch(platform::ChildProcess& child) {
  auto log = std::make_shared<CaptureLog>();
  std::thread(ravik_core::watch_capture, child.take_stderr(), log).detach();
  return log;
}

// `script` under sh, its standard input and error output on pipes.
platform::ChildProcess shell(const std::string& script) {
  platform::ChildOptions options;
  options.stdin_mode = platform::StdStream::pipe;
  options.stderr_mode = platform::StdStream::pipe;
  return platform::ChildProcess::start({"/bin/sh", "-c", script}, options);
}

TEST(Watcher, LongOutputWithoutMarkerLeavesTheLast1500Characters) {
  auto child = shell("head -c 25000 /dev/zero | tr '\\0' 'x' >&2; printf 'END' >&2");
  auto log = watch(child);
  child.wait();
  ASSERT_TRUE(ravik_test::wait_until([&] { return log->log().has_value(); }));
  EXPECT_EQ(*log->log(), std::string(1497, 'x') + "END");
  EXPECT_FALSE(log->v0_real());
}

TEST(Watcher, TimesTheMarkerAsItArrivesNotWhenTheOutputEnds) {
  // The child prints the marker, then waits for a line on its standard input.
  auto child =
      shell("printf 'Stream mapping:\\nPress [q] to stop' >&2; read line; printf done >&2");
  auto log = watch(child);
  ASSERT_TRUE(ravik_test::wait_until([&] { return log->v0_real().has_value(); }));
  const double seen = ravik_core::clock_now();
  EXPECT_LE(*log->v0_real(), seen);
  EXPECT_FALSE(log->log()) << "the output has not ended yet";
  child.stdin_pipe().write_all("\n");
  child.wait();
  ASSERT_TRUE(ravik_test::wait_until([&] { return log->log().has_value(); }));
  EXPECT_EQ(*log->log(), "Stream mapping:\nPress [q] to stopdone");
  EXPECT_LE(*log->v0_real(), seen) << "a later byte must not move it";
}

TEST(Watcher, OutlivesTheChildProcessObject) {
  std::shared_ptr<CaptureLog> log;
  {
    auto child = shell("printf 'frame=' >&2; exec sleep 30");
    log = watch(child);
    ASSERT_TRUE(ravik_test::wait_until([&] { return log->v0_real().has_value(); }));
  }  // killed and reaped here; the watcher sees the pipe end
  ASSERT_TRUE(ravik_test::wait_until([&] { return log->log().has_value(); }));
  EXPECT_EQ(*log->log(), "frame=");
}

}  // namespace
