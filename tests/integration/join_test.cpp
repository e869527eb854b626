// Parts and their join with the real ffmpeg on real files: each part keeps its picture's
// length whatever its sound does, the sound is encoded once and lands with its picture in
// every part however many there are, a part without sound gets silence when another has
// sound, and the join list reaches ffmpeg whatever the folder's name holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/media_files.h"
#include "core/parts.h"
#include "core/paths.h"
#include "tests/support/media.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::AudioPart;
using ravik_core::Part;
using ravik_core::PartInputs;
using ravik_core::Timeline;

constexpr double RATE = 48000;
// Half an AAC frame: how far a part's sound may start from its picture, and its sound end
// from the picture's end.
constexpr double HALF_FRAME_S = 512 / RATE;

// A segment's video as the capture writes it: H.264 at 30 frames per second.
void make_segment_video(const std::string& path, double seconds) {
  ravik_test::ffmpeg_ok({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30", "-t",
                         std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                         "-pix_fmt", "yuv420p", "-g", "60", path});
}

// A sound file of `seconds`: a 440 Hz tone, or silence with one loud click at `click_s`.
void make_wav(const std::string& path, double seconds, double click_s = -1) {
  const std::string source =
      click_s < 0
          ? "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds)
          : "aevalsrc='if(between(t," + std::to_string(click_s) + "," +
                std::to_string(click_s + 0.002) + "),0.9,0)':s=48000:d=" + std::to_string(seconds);
  ravik_test::ffmpeg_ok({"-f", "lavfi", "-i", source, "-ac", "2", path});
}

double mp4_seconds(const std::string& path) {
  auto length = ravik_core::mp4_length(path);
  return length ? static_cast<double>(length->units) / length->per_second : -1;
}

// Where loud clicks are in the sound, in seconds.
std::vector<double> clicks(const std::vector<std::int16_t>& sound) {
  std::vector<double> at;
  for (std::size_t i = 0; i < sound.size(); ++i) {
    if (std::abs(sound[i]) > 8000) {
      at.push_back(static_cast<double>(i) / RATE);
      i += 4800;
    }
  }
  return at;
}

class Parts : public ::testing::Test {
 protected:
  void SetUp() override {
    ff_ = ravik_core::ffmpeg_path();
    ASSERT_FALSE(ff_.empty()) << "ffmpeg is not installed";
  }

  // Makes the parts one after another, as finishing does, and joins them.
  std::string join(const std::vector<PartInputs>& inputs, const std::string& folder) {
    std::vector<Part> parts;
    Timeline timeline;
    for (const PartInputs& in : inputs) {
      Part part = ravik_core::make_part(ff_, folder, in, timeline);
      EXPECT_TRUE(part.made) << in.number;
      EXPECT_TRUE(part.warnings.empty()) << part.warnings.front();
      timeline = part.after;
      parts.push_back(part);
    }
    const std::string out = (fs::path(folder) / "joined.mp4").string();
    auto failure = ravik_core::join_parts(ff_, folder, parts, out);
    EXPECT_FALSE(failure) << *failure;
    return out;
  }

  std::string ff_;
  ravik_test::TempFolder temp_;
};

// Each part's click lies half a second into its picture; copied AAC parts would each bring
// their own encoder delay and push every later click about 21 ms further.
TEST_F(Parts, EveryPartsSoundLandsWithItsPictureAndTheSoundDoesNotGrow) {
  std::vector<PartInputs> inputs;
  const std::vector<double> lengths{1.0, 1.3, 0.7, 2.1, 1.0, 1.55};
  for (std::size_t i = 1; i <= lengths.size(); ++i) {
    const std::string n = std::to_string(i);
    make_segment_video(temp_.file("v" + n + ".mkv"), lengths[i - 1]);
    // The sound began 0.25 s before the picture, as a sound recorder started first does.
    make_wav(temp_.file("s" + n + ".wav"), lengths[i - 1] + 0.25, 0.75);
    inputs.push_back(
        {i, temp_.file("v" + n + ".mkv"), {AudioPart{temp_.file("s" + n + ".wav"), 0.25}}, true});
  }
  const std::string video = join(inputs, temp_.path().string());

  std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(video);
  std::vector<double> found = clicks(sound);
  ASSERT_EQ(found.size(), lengths.size());
  double start = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    EXPECT_NEAR(found[i], start + 0.5, HALF_FRAME_S + 0.002) << "part " << i + 1;
    start += lengths[i];
  }
  const double picture = mp4_seconds(video);
  EXPECT_NEAR(picture, start, 0.05);
  EXPECT_NEAR(sound.size() / RATE, picture, HALF_FRAME_S + 0.001);
}

// A part's sound of every shape against a 2 s picture: the part keeps the picture's length and
// its sound is as long, silence where the sound files had nothing.
struct ShapeCase {
  const char* name;
  std::vector<double> sound_s;  // length of each sound file
  std::vector<double> trim_s;
  double tone_until_s;  // where the tone ends in the part (0: no tone)
};

class SoundShapes : public Parts, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(SoundShapes, ThePartKeepsItsPicturesLength) {
  const ShapeCase& c = GetParam();
  make_segment_video(temp_.file("v1.mkv"), 2.0);
  PartInputs in{1, temp_.file("v1.mkv"), {}, true};
  for (std::size_t i = 0; i < c.sound_s.size(); ++i) {
    const std::string wav = temp_.file("s" + std::to_string(i) + ".wav");
    make_wav(wav, c.sound_s[i]);
    in.audios.push_back({wav, c.trim_s[i]});
  }
  Part part = ravik_core::make_part(ff_, temp_.path().string(), in, {});
  ASSERT_TRUE(part.made);
  EXPECT_TRUE(part.warnings.empty()) << part.warnings.front();
  EXPECT_NEAR(mp4_seconds(part.video), 2.0, 0.04) << "the picture was cut";
  EXPECT_EQ(part.real_sound, !c.sound_s.empty());
  ASSERT_TRUE(ravik_core::adts_frames(part.sound));
  EXPECT_NEAR(part.after.sound / RATE, part.after.video / RATE, HALF_FRAME_S + 0.0001);

  const std::string out = temp_.file("out.mp4");
  auto failure = ravik_core::join_parts(ff_, temp_.path().string(), {part}, out);
  ASSERT_FALSE(failure) << *failure;
  if (c.sound_s.empty()) {
    EXPECT_EQ(ravik_test::ffmpeg_banner(out).find("Audio:"), std::string::npos)
        << "silence alone gives no sound stream";
    return;
  }
  std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(out);
  EXPECT_NEAR(sound.size() / RATE, 2.0, 0.04);
  const auto at = [](double s) { return static_cast<std::size_t>(s * RATE); };
  EXPECT_GT(ravik_test::tone_share(sound, at(0.1), at(c.tone_until_s - 0.1), 440), 0.5);
  // After the sound files ended: silence.
  std::int16_t loudest = 0;
  for (std::size_t i = at(c.tone_until_s + 0.05); i < sound.size(); ++i)
    loudest = std::max<std::int16_t>(loudest, static_cast<std::int16_t>(std::abs(sound[i])));
  EXPECT_LT(loudest, 200) << "not silent after the sound ended";
}

INSTANTIATE_TEST_SUITE_P(Table, SoundShapes,
                         ::testing::Values(ShapeCase{"died_halfway", {1.0}, {0.0}, 1.0},
                                           ShapeCase{"died_early_after_a_trim", {0.8}, {0.3}, 0.5},
                                           ShapeCase{"longer_than_the_picture", {3.0}, {0.0}, 2.0},
                                           ShapeCase{
                                               "one_of_two_died", {0.6, 0.6}, {0.0, 0.0}, 0.6},
                                           ShapeCase{"no_sound_files", {}, {}, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Parts, APartWithoutSoundGetsSilenceWhenAnotherHasSound) {
  std::vector<PartInputs> inputs;
  for (std::size_t i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    make_segment_video(temp_.file("v" + n + ".mkv"), 1.0);
    inputs.push_back({i, temp_.file("v" + n + ".mkv"), {}, true});
  }
  make_wav(temp_.file("s2.wav"), 1.0);
  inputs[1].audios.push_back({temp_.file("s2.wav"), 0.0});
  const std::string video = join(inputs, temp_.path().string());

  std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(video);
  EXPECT_NEAR(sound.size() / RATE, 3.0, 0.03) << "sound throughout";
  const auto at = [](double s) { return static_cast<std::size_t>(s * RATE); };
  EXPECT_GT(ravik_test::tone_share(sound, at(1.1), at(1.9), 440), 0.5);
  EXPECT_LT(ravik_test::tone_share(sound, at(0.1), at(0.9), 440), 0.1);
}

// Linux folder names may hold a backslash, a line break, quotes, "?" and "#": the join must
// read the parts from the very folder.
class FolderNames : public Parts, public ::testing::WithParamInterface<const char*> {};

TEST_P(FolderNames, ReachTheJoinIntact) {
  const std::string folder = temp_.file(GetParam());
  fs::create_directories(folder);
  std::vector<PartInputs> inputs;
  for (std::size_t i = 1; i <= 2; ++i) {
    const std::string n = std::to_string(i);
    make_segment_video((fs::path(folder) / ("v" + n + ".mkv")).string(), 0.6);
    inputs.push_back({i, (fs::path(folder) / ("v" + n + ".mkv")).string(), {}, false});
  }
  const std::string video = join(inputs, folder);
  EXPECT_NEAR(mp4_seconds(video), 1.2, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Table, FolderNames,
                         ::testing::Values("back\\slash", "line\nbreak", "carriage\rreturn",
                                           "Ali's \"videolar\"", "Sənəd ğüşıöçə", "sual?#işarə",
                                           "a\\b\nc'ş?#%41"));

}  // namespace
