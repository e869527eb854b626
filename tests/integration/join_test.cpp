// Joining a recording's parts must keep the sound in step with the picture: every part's AAC
// stream begins with the encoder's priming samples, which a plain stream copy would carry into
// the joined file once per part, pushing the sound later with every pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/commands.h"
#include "core/paths.h"
#include "core/runner.h"
#include "tests/support/media.h"
#include "tests/support/temp_folder.h"

namespace {

using ravik_core::AudioPart;

// The joined sound of `count` one-second parts, in seconds.
double joined_sound_s(const std::string& ff, const ravik_test::TempFolder& temp, int count) {
  std::vector<std::string> parts;
  for (int i = 1; i <= count; ++i) {
    const std::string name = std::to_string(count) + "_" + std::to_string(i);
    const std::string video = temp.file("v" + name + ".mkv");
    const std::string wav = temp.file("s" + name + ".wav");
    const std::string part = temp.file("p" + name + ".mp4");
    ravik_test::make_video(video, 64, 48, 1.0);
    ravik_test::ffmpeg_ok(
        {"-f", "lavfi", "-i", "sine=frequency=1000:duration=1:sample_rate=48000", "-ac", "2", wav});
    auto muxed = ravik_core::run(ravik_core::mux_cmd(ff, video, {AudioPart{wav, 0.0}}, part), 600);
    EXPECT_TRUE(muxed.ok) << muxed.error;
    parts.push_back(part);
  }
  const std::string joined = temp.file("joined" + std::to_string(count) + ".mp4");
  auto result = ravik_core::run(
      ravik_core::concat_cmd(ff, parts, joined, temp.file("list" + std::to_string(count) + ".txt")),
      600);
  EXPECT_TRUE(result.ok) << result.error;
  return ravik_test::decode_mono_audio(joined).size() / 48000.0;
}

TEST(Join, EveryFurtherPartAddsItsOwnLengthOfSoundAndNoMore) {
  const std::string ff = ravik_core::ffmpeg_path();
  ASSERT_FALSE(ff.empty()) << "ffmpeg is not installed";
  ravik_test::TempFolder temp;
  // Two parts more, two seconds more; what a single file carries once (its own priming, the
  // last frame's padding) cancels out.
  const double growth_s = joined_sound_s(ff, temp, 4) - joined_sound_s(ff, temp, 2);
  EXPECT_NEAR(growth_s, 2.0, 0.012);
}

}  // namespace
