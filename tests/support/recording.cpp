#include "tests/support/recording.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "tests/support/wait_until.h"

namespace ravik_test {

namespace {
constexpr double ENCODING_FOR_S = 0.3;
}

void record_until(const ravik_core::Recorder& recorder, double seconds) {
  bool reached = wait_until(
      [&] {
        auto segments = recorder.segments();
        if (segments.empty() || !segments.back()->v0_real()) return false;
        return recorder.elapsed() >= seconds &&
               ravik_core::clock_now() - *segments.back()->v0_real() >= ENCODING_FOR_S;
      },
      60);
  EXPECT_TRUE(reached) << "elapsed stays at " << recorder.elapsed();
}

}  // namespace ravik_test
