/*
 * Helpers that judge a Recorder from outside, by its elapsed time while it runs, or by the
 * exception, state and temporary folder after a refused start.
 */
#include "tests/support/recording.h"

#include <gtest/gtest.h>

#include <exception>

#include "core/error.h"
#include "platform/files.h"
#include "tests/support/wait_until.h"

namespace ravik_test {

void record_until(const ravik_core::Recorder& recorder, double seconds) {
  // The recorder's own count ends the wait; the 60 s limit only turns a stall into a test failure.
  bool reached = wait_until([&] { return recorder.elapsed() >= seconds; }, 60);
  EXPECT_TRUE(reached) << "elapsed stays at " << recorder.elapsed();
}

void expect_start_refused(const std::string& out_dir, const std::string& ff,
                          const std::string& text) {
  ravik_core::RecorderOptions options;
  options.out_dir = out_dir;
  options.ff = ff;
  options.sys_audio = false;
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 320, 240), options);
  try {
    recorder.start();
    ADD_FAILURE() << "started";
  } catch (const ravik_core::UserError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  } catch (const std::exception& e) {
    // Another exception type fails the test even if its text matches.
    ADD_FAILURE() << "not the user's words: " << e.what();
  }
  // These checks run after each outcome above, since the failures noted there do not return.
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::idle);
  EXPECT_EQ(platform::file_info(recorder.tmp()).kind, platform::FileKind::none)
      << "the temporary folder was made";
}

}  // namespace ravik_test
