// The join done in this process on Windows, in a folder whose files' paths pass the 260
// characters of the plain Win32 and C run-time calls: it reads the segment and the sound and
// writes the video there, and the shipped ffmpeg.exe reads the video back at its length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/media_files.h"
#include "core/mp4_join.h"
#include "core/parts.h"
#include "core/paths.h"
#include "core/runner.h"
#include "core/wav_file.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

// Two seconds of a 440 Hz tone, 16-bit stereo at 48000 Hz, as the sound recorders write it.
void write_tone(const std::string& path) {
  ravik_core::WavFile wav(path, 48000);
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 2 * 48000; ++i) {
    auto s = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / 48000.0));
    samples.push_back(s);
    samples.push_back(s);
  }
  wav.write(samples);
  wav.close();
}

TEST(JoinInProcess, WritesTheVideoInAFolderPastTheOldPathLimit) {
  const std::string ff = ravik_core::ffmpeg_path();
  ASSERT_FALSE(ff.empty()) << "no ffmpeg.exe on the search path";
  ravik_test::TempFolder temp;
  const std::string folder = ravik_test::long_folder(temp.path().string(), 300);
  ASSERT_EQ(platform::make_folders(folder), platform::FolderFailure::none);
  const std::string mkv = folder + "\\v1.mkv";
  const std::string wav = folder + "\\s1.wav";
  ASSERT_GT(mkv.size(), 260u);

  // The capture's own command, ending by itself after two seconds.
  const ravik_core::Area area = ravik_core::Area::rect(0, 0, 320, 240);
  ravik_core::Args source{"-t", "2"};
  const ravik_core::Args screen = ravik_core::gdigrab_input_args(area, 30);
  source.insert(source.end(), screen.begin(), screen.end());
  ravik_core::CommandResult captured =
      ravik_core::run(ravik_core::capture_cmd(ff, area, 30, mkv, true, source), 300);
  ASSERT_TRUE(captured.ok) << captured.error;
  write_tone(wav);
  ravik_core::Part part = ravik_core::make_part(ff, folder, {1, mkv, {{wav, 0.0}}, true}, {});
  ASSERT_TRUE(part.made);
  ASSERT_TRUE(part.warnings.empty()) << part.warnings.front();

  const std::string video = folder + "\\video.mp4";
  std::optional<std::string> refused = ravik_core::join_in_process({part}, video);
  ASSERT_FALSE(refused) << *refused;
  const double part_s = static_cast<double>(part.after.video) / ravik_core::SOUND_RATE;
  std::optional<ravik_core::Mp4Length> length = ravik_core::mp4_length(video);
  ASSERT_TRUE(length) << "no video at the long path";
  EXPECT_NEAR(static_cast<double>(length->units) / length->per_second, part_s, 0.03);
  EXPECT_NEAR(ravik_core::probe_duration(ff, video), part_s, 0.05);
}

}  // namespace
