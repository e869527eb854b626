// The sound recorder against scripted devices: what it fills and what it leaves alone, the
// start of its file, the file it leaves, the sample conversion and every failure, without a
// sound server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>

#include "core/audio.h"
#include "core/clock.h"
#include "tests/support/scripted_audio.h"
#include "tests/support/wait_until.h"
#include "tests/support/wav_reader.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::AudioRecorder;
using ravik_test::Script;
using ravik_test::ScriptStep;
using ravik_test::wait_until;

constexpr double SR = 48000;

class AudioRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("ravik-audio-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "s1.wav").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A recorder on the script whose every read first checks that the file on disk is whole
  // and holds exactly the frames the recorder has counted.
  std::unique_ptr<AudioRecorder> watched_recorder(const std::shared_ptr<Script>& script) {
    auto recorder =
        std::make_unique<AudioRecorder>("system", path_, "", ravik_test::scripted_finder(script));
    AudioRecorder* watched = recorder.get();
    std::string path = path_;
    script->before_each_read([this, watched, path] {
      std::string problem = ravik_test::wav_problem(path);
      std::size_t frames = problem.empty() ? ravik_test::read_wav(path).frames() : 0;
      std::lock_guard lock(mutex_);
      if (!problem.empty()) problems_.push_back(problem);
      if (problem.empty() && static_cast<std::int64_t>(frames) != watched->frames()) {
        problems_.push_back("file holds " + std::to_string(frames) + " frames, recorder counted " +
                            std::to_string(watched->frames()));
      }
      sizes_.push_back(frames);
    });
    return recorder;
  }

  // Runs the whole script, then stops the recorder and waits for it.
  void run_script(AudioRecorder& recorder, const Script& script) {
    recorder.start();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    recorder.stop();
    ASSERT_TRUE(recorder.join(10));
  }

  std::vector<std::string> problems() {
    std::lock_guard lock(mutex_);
    return problems_;
  }

  fs::path dir_;
  std::string path_;
  std::mutex mutex_;
  std::vector<std::string> problems_;
  std::vector<std::size_t> sizes_;
};

std::vector<std::int16_t> first_samples(const ravik_test::WavContents& wav, std::size_t n) {
  return std::vector<std::int16_t>(wav.samples.begin(),
                                   wav.samples.begin() + std::min(n, wav.samples.size()));
}

bool all_silent(const ravik_test::WavContents& wav, std::size_t from_frame) {
  for (std::size_t i = 2 * from_frame; i < wav.samples.size(); ++i) {
    if (wav.samples[i] != 0) return false;
  }
  return true;
}

TEST_F(AudioRecorderTest, SilentDeviceGetsNothingUntilTheTailReachesTheStop) {
  // A device that sends nothing and says nothing is missing: an empty read is sound on its
  // way, not sound lost, so nothing is written until the stop; then the tail up to the stop.
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{});
  auto recorder = watched_recorder(script);
  recorder->start();
  ASSERT_TRUE(wait_until([&] { return recorder->t0().has_value(); }));
  double t0 = *recorder->t0();
  ASSERT_TRUE(wait_until([&] { return ravik_core::clock_now() - t0 >= 0.5; }));
  double stop_asked = ravik_core::clock_now();
  recorder->stop();
  double stop_returned = ravik_core::clock_now();
  ASSERT_TRUE(recorder->join(10));

  EXPECT_EQ(recorder->error(), "");
  EXPECT_EQ(problems(), std::vector<std::string>{});
  EXPECT_EQ(recorder->frames(), 0);
  for (std::size_t size : sizes_) EXPECT_EQ(size, 0u);
  // The tail ends at the moment of the stop, however late the thread saw it.
  auto wav = ravik_test::read_wav(path_);
  EXPECT_EQ(ravik_test::wav_problem(path_), "");
  EXPECT_GE(wav.frames(), static_cast<std::size_t>((stop_asked - t0) * SR));
  EXPECT_LE(wav.frames(), static_cast<std::size_t>((stop_returned - t0) * SR) + 1);
  EXPECT_TRUE(all_silent(wav, 0));
}

TEST_F(AudioRecorderTest, LateReadsInsertNothingSoTheSoundKeepsItsPlace) {
  // 50 ms of data, then 0.3 s of empty reads (a busy machine, a sound server behind), then
  // the rest: it follows directly, however far the file fell behind the clock meanwhile.
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{ScriptStep::constant(2400, 0.25f),
                                                                 ScriptStep::empty_for(0.3),
                                                                 ScriptStep::constant(1024, 0.5f)});
  auto recorder = watched_recorder(script);
  run_script(*recorder, *script);

  EXPECT_EQ(recorder->error(), "");
  EXPECT_EQ(problems(), std::vector<std::string>{});
  EXPECT_EQ(recorder->frames(), 3424);
  auto wav = ravik_test::read_wav(path_);
  ASSERT_GE(wav.frames(), 3424u);
  std::vector<std::int16_t> expected(2 * 2400, 8191);
  expected.insert(expected.end(), 2 * 1024, 16383);
  EXPECT_EQ(first_samples(wav, expected.size()), expected);
}

TEST_F(AudioRecorderTest, SilenceTheDeviceReportsMissingIsWrittenWhereItSays) {
  auto script = std::make_shared<Script>(
      std::vector<ScriptStep>{ScriptStep::constant(480, 0.5f), ScriptStep::missing(4800),
                              ScriptStep::empty_for(0.2), ScriptStep::constant(480, -0.5f)});
  auto recorder = watched_recorder(script);
  run_script(*recorder, *script);

  EXPECT_EQ(recorder->error(), "");
  EXPECT_EQ(problems(), std::vector<std::string>{});
  EXPECT_EQ(recorder->frames(), 480 + 4800 + 480);
  auto wav = ravik_test::read_wav(path_);
  std::vector<std::int16_t> expected(2 * 480, 16383);
  expected.insert(expected.end(), 2 * 4800, 0);
  expected.insert(expected.end(), 2 * 480, -16383);
  EXPECT_EQ(first_samples(wav, expected.size()), expected);
}

TEST_F(AudioRecorderTest, SoundTheStampsShowLostBecomesSilence) {
  // The second block was captured a quarter second after the first ended, and the source said
  // nothing of the gap (a sound server that dropped sound while starved): its stamps tell.
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{
      ScriptStep::constant(480, 0.5f).captured_ago(0), ScriptStep::empty_for(0.25),
      ScriptStep::constant(480, -0.5f).captured_ago(0)});
  auto recorder = watched_recorder(script);
  run_script(*recorder, *script);

  EXPECT_EQ(recorder->error(), "");
  EXPECT_EQ(problems(), std::vector<std::string>{});
  ASSERT_EQ(script->stamps().size(), 2u);
  const double gap_s = script->stamps()[1] - (script->stamps()[0] + 480 / SR);
  ASSERT_GT(gap_s, 0.2);
  const auto silence = static_cast<std::size_t>(gap_s * SR);
  EXPECT_NEAR(static_cast<double>(recorder->frames()), 960.0 + silence, 1.0);
  auto wav = ravik_test::read_wav(path_);
  std::vector<std::int16_t> expected(2 * 480, 16383);
  expected.insert(expected.end(), 2 * silence, 0);
  expected.insert(expected.end(), 2 * 480, -16383);
  EXPECT_EQ(first_samples(wav, expected.size()), expected);
}

TEST_F(AudioRecorderTest, BurstySourceStillDeliveringAfterTheStopKeepsItsTail) {
  // A sound server that hands over its sound in bursts, each 0.9 s of sound captured over the
  // 0.9 s before: the stop comes right after the first burst, the sound captured up to the
  // stop arrives with the next one, well after the stop, and is kept rather than filled.
  constexpr std::size_t BURST = 43200;
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{
      ScriptStep::constant(BURST, 0.5f).captured_ago(0.9), ScriptStep::empty_for(0.9),
      ScriptStep::constant(BURST, -0.5f).captured_ago(0.9)});
  auto recorder = watched_recorder(script);
  recorder->start();
  ASSERT_TRUE(wait_until([&] { return recorder->frames() > 0; }));
  recorder->stop();
  ASSERT_TRUE(recorder->join(10));

  EXPECT_EQ(recorder->error(), "");
  EXPECT_EQ(problems(), std::vector<std::string>{});
  EXPECT_TRUE(script->finished());
  auto wav = ravik_test::read_wav(path_);
  ASSERT_GE(wav.frames(), 2 * BURST);
  std::vector<std::int16_t> expected(2 * BURST, 16383);
  EXPECT_EQ(first_samples(wav, expected.size()), expected);
  // The second burst whole, after the first and whatever the stamps placed between them.
  std::size_t second = 0;
  for (std::size_t i = 2 * BURST; i < wav.samples.size(); ++i) second += wav.samples[i] == -16383;
  EXPECT_EQ(second, 2 * BURST);
}

struct FirstStampCase {
  const char* name;
  double captured_ago_s;
  std::int64_t missing_before;
};

class FirstSampleTime : public AudioRecorderTest,
                        public ::testing::WithParamInterface<FirstStampCase> {};

TEST_P(FirstSampleTime, T0IsWhenTheFileFirstFrameWasCaptured) {
  // A device with 80 ms of its own latency, or a loopback whose first sound came 0.5 s after
  // its silent start: t0 is where the file's first frame belongs, not when the stream opened.
  const FirstStampCase& c = GetParam();
  ScriptStep first =
      c.missing_before ? ScriptStep::missing(c.missing_before) : ScriptStep::constant(480, 0.5f);
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{
      first.captured_ago(c.captured_ago_s), ScriptStep::constant(480, 0.5f).captured_ago(0)});
  auto recorder = watched_recorder(script);
  run_script(*recorder, *script);

  EXPECT_EQ(recorder->error(), "");
  ASSERT_EQ(script->stamps().size(), 2u);
  ASSERT_TRUE(recorder->t0().has_value());
  EXPECT_NEAR(*recorder->t0(), script->stamps()[0] - c.missing_before / SR, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, FirstSampleTime,
                         ::testing::Values(FirstStampCase{"SourceLatency", 0.08, 0},
                                           FirstStampCase{"SilentStartOfALoopback", 0.0, 24000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioRecorderTest, DeviceDeliveringMoreThanTheClockIsNotTrimmed) {
  // Ten seconds of sound delivered at once, far ahead of the clock even on a loaded machine
  // (the recorder is not watched here: checking the file after every read is slow).
  constexpr int blocks = 470;
  std::vector<ScriptStep> steps(blocks, ScriptStep::constant(1024, -0.25f));
  auto script = std::make_shared<Script>(steps);
  AudioRecorder recorder("system", path_, "", ravik_test::scripted_finder(script));
  run_script(recorder, *script);

  EXPECT_EQ(recorder.error(), "");
  EXPECT_EQ(recorder.frames(), blocks * 1024);
  auto wav = ravik_test::read_wav(path_);
  EXPECT_EQ(wav.frames(), static_cast<std::size_t>(blocks) * 1024u);
  EXPECT_EQ(first_samples(wav, wav.samples.size()),
            std::vector<std::int16_t>(2 * blocks * 1024, -8191));
}

struct DeviceRateCase {
  const char* name;
  double ppm;  // how much faster than the recording clock the device delivers its frames
};

class DeviceRate : public AudioRecorderTest,
                   public ::testing::WithParamInterface<DeviceRateCase> {};

TEST_P(DeviceRate, FileHoldsTheRecordingClocksFramesWhateverTheDeviceClock) {
  // Three minutes of stamped sound handed over as fast as it is read, from a device whose
  // clock runs off the recording clock (a sound card's crystal, a sound server's timer): the
  // file holds 48000 frames for each second the stamps span, within a millisecond, and its
  // sound sits where the stamps put it rather than where the device's count does.
  constexpr std::int64_t BLOCKS = 4219;
  constexpr std::size_t BLOCK = 2048;
  const double device_rate = SR * (1 + GetParam().ppm * 1e-6);
  auto script = std::make_shared<Script>(
      std::vector<ScriptStep>{ScriptStep::steady(BLOCKS, BLOCK, device_rate)});
  AudioRecorder recorder("system", path_, "", ravik_test::scripted_finder(script));
  run_script(recorder, *script);

  EXPECT_EQ(recorder.error(), "");
  const double span_s = static_cast<double>(BLOCKS * BLOCK) / device_rate;
  EXPECT_NEAR(static_cast<double>(recorder.frames()), span_s * SR, SR / 1000);
  EXPECT_EQ(ravik_test::read_wav(path_).frames(), static_cast<std::size_t>(recorder.frames()));
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceRate,
                         ::testing::Values(DeviceRateCase{"Exact", 0},
                                           DeviceRateCase{"Fast63ppm", 63},
                                           DeviceRateCase{"Slow63ppm", -63},
                                           DeviceRateCase{"Fast150ppm", 150}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioRecorderTest, StopRightAfterStartLeavesTheSilenceSinceT0) {
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{});
  AudioRecorder recorder("mic", path_, "", ravik_test::scripted_finder(script));
  recorder.start();
  recorder.stop();
  ASSERT_TRUE(recorder.join(10));
  double joined = ravik_core::clock_now();

  EXPECT_EQ(recorder.error(), "");
  ASSERT_TRUE(recorder.t0().has_value());
  EXPECT_EQ(ravik_test::wav_problem(path_), "");
  auto wav = ravik_test::read_wav(path_);
  EXPECT_LE(wav.frames(), static_cast<std::size_t>((joined - *recorder.t0()) * SR) + 1);
  EXPECT_TRUE(all_silent(wav, 0));
}

TEST_F(AudioRecorderTest, SourceNotFoundLeavesNoFileAndNoT0) {
  AudioRecorder recorder("system", path_, "", ravik_test::failing_finder("no default speaker"));
  recorder.start();
  ASSERT_TRUE(recorder.join(10));  // ends by itself
  EXPECT_EQ(recorder.error(),
            "Səs mənbəyi tapılmadı (Kompüterin səsi): səs sistemi xəta verdi. (kod: no default "
            "speaker)");
  EXPECT_FALSE(recorder.t0().has_value());
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(AudioRecorderTest, FileThatCannotBeCreatedGivesItsOwnTextAndNoT0) {
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{});
  std::string path = (dir_ / "missing folder" / "s1.wav").string();
  AudioRecorder recorder("system", path, "", ravik_test::scripted_finder(script));
  recorder.start();
  ASSERT_TRUE(recorder.join(10));
  EXPECT_EQ(recorder.error(),
            "Səs yazılmadı (Kompüterin səsi): səs faylına yazmaq olmur. (kod: No such file or "
            "directory)");
  EXPECT_FALSE(recorder.t0().has_value());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(script->reads(), 0);
}

TEST_F(AudioRecorderTest, StreamThatDoesNotOpenLeavesTheHeaderAlone) {
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{});
  script->fail_open("device busy");
  AudioRecorder recorder("mic", path_, "", ravik_test::scripted_finder(script));
  recorder.start();
  ASSERT_TRUE(recorder.join(10));
  EXPECT_EQ(recorder.error(),
            "Səs yazılmadı (Mikrofon): səs sistemi xəta verdi. (kod: device busy)");
  EXPECT_FALSE(recorder.t0().has_value());
  EXPECT_EQ(ravik_test::wav_problem(path_), "");
  EXPECT_EQ(fs::file_size(path_), 44u);
}

TEST_F(AudioRecorderTest, FailingReadKeepsTheFramesWrittenAndFillsTheTail) {
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{
      ScriptStep::constant(1024, 0.5f), ScriptStep::nothing(), ScriptStep::constant(1024, -0.5f),
      ScriptStep::fail("device unplugged"), ScriptStep::constant(1024, 1.0f)});
  auto recorder = watched_recorder(script);
  recorder->start();
  ASSERT_TRUE(recorder->join(10));  // the failure ends the recording without a stop

  EXPECT_EQ(recorder->error(),
            "Səs yazılmadı (Kompüterin səsi): səs sistemi xəta verdi. (kod: device unplugged)");
  EXPECT_TRUE(recorder->t0().has_value());
  EXPECT_EQ(recorder->frames(), 2048);
  EXPECT_EQ(problems(), std::vector<std::string>{});
  EXPECT_EQ(ravik_test::wav_problem(path_), "");
  auto wav = ravik_test::read_wav(path_);
  std::vector<std::int16_t> expected(2 * 1024, 16383);
  expected.insert(expected.end(), 2 * 1024, -16383);
  EXPECT_EQ(first_samples(wav, expected.size()), expected);
  EXPECT_TRUE(all_silent(wav, 2048));
}

// What the user reads when a source cannot be found: the source as the window names it, what
// to do in Azerbaijani, and the sound system's code for support.
struct FindFailureCase {
  const char* name;
  const char* kind;
  std::function<void()> fail;
  std::string error;
};

void PrintTo(const FindFailureCase& c, std::ostream* out) {
  *out << c.name;
}

class FindFailure : public ::testing::TestWithParam<FindFailureCase> {};

TEST_P(FindFailure, NamesTheSourceAndSaysWhatToDoWithTheCode) {
  ravik_core::SourceFinder finder =
      [&](const std::string&, const std::string&) -> std::unique_ptr<platform::AudioSource> {
    GetParam().fail();
    return nullptr;
  };
  AudioRecorder recorder(GetParam().kind, (fs::temp_directory_path() / "unused.wav").string(), "",
                         finder);
  recorder.start();
  ASSERT_TRUE(recorder.join(10));
  EXPECT_EQ(recorder.error(), GetParam().error);
}

using Kind = platform::AudioError::Kind;

INSTANTIATE_TEST_SUITE_P(
    Table, FindFailure,
    ::testing::Values(
        FindFailureCase{
            "no_server", "system",
            [] { throw platform::AudioError("Connection refused", Kind::no_sound_system); },
            "Səs mənbəyi tapılmadı (Kompüterin səsi): səs xidməti cavab vermir — "
            "kompüteri yenidən başladın. (kod: Connection refused)"},
        FindFailureCase{"no_microphone", "mic",
                        [] {
                          throw platform::AudioError("there is no default microphone",
                                                     Kind::no_device, "HRESULT 0x80070490");
                        },
                        "Səs mənbəyi tapılmadı (Mikrofon): kompüterdə belə cihaz yoxdur və ya "
                        "söndürülüb. (kod: HRESULT 0x80070490)"},
        FindFailureCase{"nothing_found", "mic", [] {},
                        "Səs mənbəyi tapılmadı (Mikrofon): kompüterdə belə cihaz yoxdur və ya "
                        "söndürülüb. (kod: no device)"},
        FindFailureCase{"not_an_exception", "mic", [] { throw 42; },
                        "Səs yazılmadı (Mikrofon): gözlənilməz xəta baş verdi."}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream that will not open, and one that goes away, on a device found.
TEST_F(AudioRecorderTest, StreamFailuresSayWhatHappenedToTheSourceWithTheCode) {
  for (auto [kind, text] : {std::pair{Kind::device_refused,
                                      "cihaz yazmağa açılmadı — onu tutan proqramı bağlayıb "
                                      "yenidən yoxlayın. (kod: HRESULT 0x88890003)"},
                            std::pair{Kind::device_lost,
                                      "cihaz ayrıldı və ya səs xidməti dayandı — səsin qalanı "
                                      "yazılmadı. (kod: HRESULT 0x88890003)"}}) {
    auto script = std::make_shared<Script>(std::vector<ScriptStep>{});
    script->fail_open("the audio stream could not be set up: HRESULT 0x88890003", kind,
                      "HRESULT 0x88890003");
    AudioRecorder recorder("system", path_, "", ravik_test::scripted_finder(script));
    recorder.start();
    ASSERT_TRUE(recorder.join(10));
    EXPECT_EQ(recorder.error(), std::string("Səs yazılmadı (Kompüterin səsi): ") + text);
  }
}

struct ConversionCase {
  const char* name;
  int channels;
  std::vector<float> samples;
  std::vector<std::int16_t> stereo;
};

class SampleConversion : public AudioRecorderTest,
                         public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(SampleConversion, BlockReachesTheFileAsStereo16Bit) {
  const ConversionCase& c = GetParam();
  auto script =
      std::make_shared<Script>(std::vector<ScriptStep>{ScriptStep::frames(c.channels, c.samples)});
  auto recorder = watched_recorder(script);
  run_script(*recorder, *script);
  EXPECT_EQ(recorder->error(), "");
  EXPECT_EQ(problems(), std::vector<std::string>{});
  auto wav = ravik_test::read_wav(path_);
  EXPECT_EQ(first_samples(wav, c.stereo.size()), c.stereo);
  EXPECT_EQ(recorder->frames(), static_cast<std::int64_t>(c.stereo.size() / 2));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SampleConversion,
    ::testing::Values(ConversionCase{"ClampedScaledTowardZero",
                                     2,
                                     {1.5f, -2.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.0f, 0.25f, NAN,
                                      -0.00001f},
                                     {32767, -32767, 16383, -16383, 32767, -32767, 0, 8191, 0, 0}},
                      ConversionCase{"MonoBecomesTwoEqualChannels",
                                     1,
                                     {0.5f, -1.5f, 0.1f},
                                     {16383, 16383, -32767, -32767, 3276, 3276}},
                      ConversionCase{"SixChannelsGiveTheirFirstTwo",
                                     6,
                                     {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, -0.1f, -0.2f, -0.3f,
                                      -0.4f, -0.5f, -0.6f},
                                     {3276, 6553, -3276, -6553}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioRecorderTest, RecorderDestroyedWhileRunningFinishesItsFileAlone) {
  auto script = std::make_shared<Script>(std::vector<ScriptStep>{ScriptStep::constant(1024, 0.5f)});
  {
    AudioRecorder recorder("system", path_, "", ravik_test::scripted_finder(script));
    recorder.start();
    ASSERT_TRUE(wait_until([&] { return script->finished(); }));
  }
  // The thread ends on its own after the owner is gone and leaves a whole file.
  ASSERT_TRUE(wait_until([&] { return ravik_test::wav_problem(path_).empty(); }));
  int reads = -1;
  ASSERT_TRUE(wait_until([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::exchange(reads, script->reads()) == reads;
  }));
  EXPECT_EQ(ravik_test::wav_problem(path_), "");
}

TEST(AudioLists, NeverFail) {
  // Whatever the machine has, asking does not throw.
  EXPECT_NO_THROW(ravik_core::audio_available());
  EXPECT_NO_THROW(ravik_core::microphones());
}

}  // namespace
