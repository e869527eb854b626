// The sound recorder on the virtual desktop's real PulseAudio server: the null sink "speaker"
// is the computer's sound, the 440 Hz sine source the microphone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "core/audio.h"
#include "core/clock.h"
#include "core/recorder.h"
#include "platform/audio_source.h"
#include "tests/support/private_pulse.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/wav_reader.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::AudioRecorder;
using ravik_core::clock_now;
using ravik_test::wait_until;

constexpr double SR = 48000;

// The warning of sources whose sound server went away while they recorded.
std::string DEAD_SERVER(const std::string& sources) {
  return "Səs yazılmadı (" + sources +
         "): cihaz ayrıldı və ya səs xidməti dayandı — səsin qalanı yazılmadı. (kod: Connection "
         "terminated)";
}

// A real device whose reads the test can hold back, as a thread starved of CPU would: the
// sound server goes on sending meanwhile.
class HeldSource : public platform::AudioSource {
 public:
  HeldSource(std::unique_ptr<platform::AudioSource> source, std::shared_ptr<std::atomic<bool>> held)
      : source_(std::move(source)), held_(std::move(held)) {}
  std::string name() const override { return source_->name(); }
  std::unique_ptr<platform::AudioStream> open(int rate, int channels, int block) override {
    class Stream : public platform::AudioStream {
     public:
      Stream(std::unique_ptr<platform::AudioStream> stream, std::shared_ptr<std::atomic<bool>> held)
          : stream_(std::move(stream)), held_(std::move(held)) {}
      std::optional<platform::AudioBlock> read() override {
        if (*held_) return platform::AudioBlock{};
        return stream_->read();
      }

     private:
      std::unique_ptr<platform::AudioStream> stream_;
      std::shared_ptr<std::atomic<bool>> held_;
    };
    return std::make_unique<Stream>(source_->open(rate, channels, block), held_);
  }

 private:
  std::unique_ptr<platform::AudioSource> source_;
  std::shared_ptr<std::atomic<bool>> held_;
};

// Plays `seconds` of a 1 kHz tone at half scale on the sink `device` and waits until it has
// been played.
void play_tone(const std::string& device, double seconds) {
  std::vector<float> tone(2 * static_cast<std::size_t>(seconds * SR));
  for (std::size_t i = 0; i < tone.size() / 2; ++i) {
    tone[2 * i] = tone[2 * i + 1] = 0.5f * std::sin(2 * std::numbers::pi * 1000.0 * i / SR);
  }
  ravik_test::TestProcess player({"paplay", "--raw", "--format=float32le", "--rate=48000",
                                  "--channels=2", "--latency-msec=20", "--device=" + device},
                                 {}, {.feed_stdin = true});
  player.write_stdin(tone.data(), tone.size() * sizeof(float));
  player.close_stdin();
  player.wait();
}

// Points PULSE_SERVER elsewhere for one scope.
class PulseServerOverride {
 public:
  explicit PulseServerOverride(const std::string& server) {
    if (const char* old = getenv("PULSE_SERVER")) old_ = old;
    setenv("PULSE_SERVER", server.c_str(), 1);
  }
  ~PulseServerOverride() {
    if (old_) {
      setenv("PULSE_SERVER", old_->c_str(), 1);
    } else {
      unsetenv("PULSE_SERVER");
    }
  }

 private:
  std::optional<std::string> old_;
};

class PulseAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getenv("PULSE_SERVER"), nullptr) << "run inside scripts/desktop-env";
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("ravik-pulse-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Records for about `seconds` of clock time and returns when the recorder has ended.
  static void record_for(AudioRecorder& recorder, double seconds) {
    recorder.start();
    ASSERT_TRUE(wait_until([&] { return recorder.t0().has_value() || !recorder.error().empty(); }));
    ASSERT_EQ(recorder.error(), "");
    double t0 = *recorder.t0();
    ASSERT_TRUE(wait_until([&] { return clock_now() - t0 >= seconds; }));
    recorder.stop();
    ASSERT_TRUE(recorder.join(5));
  }

  fs::path dir_;
};

// Rising zero crossings of the left channel per second, over frames [from, to).
double rising_crossings_per_second(const ravik_test::WavContents& wav, std::size_t from,
                                   std::size_t to) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (wav.samples[2 * (i - 1)] < 0 && wav.samples[2 * i] >= 0) ++crossings;
  }
  return crossings * SR / static_cast<double>(to - from);
}

int peak(const ravik_test::WavContents& wav, std::size_t from, std::size_t to) {
  int most = 0;
  for (std::size_t i = 2 * from; i < 2 * to && i < wav.samples.size(); ++i) {
    most = std::max(most, std::abs(static_cast<int>(wav.samples[i])));
  }
  return most;
}

// Descriptions of the server's sources that monitor no sink, in the server's order.
std::vector<std::string> pactl_microphones() {
  std::istringstream out(ravik_test::shell_output("LC_ALL=C pactl list sources"));
  std::vector<std::string> names;
  std::string line, description;
  while (std::getline(out, line)) {
    auto at = line.find("Description: ");
    if (at != std::string::npos) description = line.substr(at + 13);
    if (line.find("Monitor of Sink: n/a") != std::string::npos) names.push_back(description);
  }
  return names;
}

TEST_F(PulseAudioTest, ToneIntoTheSpeakerIsInTheSystemFileWhereT0PutsIt) {
  AudioRecorder recorder("system", path("s1.wav"));
  recorder.start();
  ASSERT_TRUE(wait_until([&] { return recorder.t0().has_value() || !recorder.error().empty(); }));
  ASSERT_EQ(recorder.error(), "");
  double t0 = *recorder.t0();

  // paplay waits on its standard input, already connected, so that the tone starts playing
  // when it is written rather than when a process has started. Its buffer holds the first
  // 100 ms of the tone at once, so a busy machine does not make it run dry mid-tone.
  std::string client = "ravik-onset-" + std::to_string(getpid());
  ravik_test::TestProcess player(
      {"paplay", "--raw", "--format=float32le", "--rate=48000", "--channels=2",
       "--latency-msec=100", "--device=speaker", "--client-name=" + client},
      {}, {.feed_stdin = true});
  ASSERT_TRUE(wait_until([&] {
    return ravik_test::shell_output("pactl list sink-inputs").find(client) != std::string::npos;
  }));
  ASSERT_TRUE(wait_until([&] { return clock_now() - t0 >= 0.5; }));

  constexpr double TONE_S = 0.3;
  std::vector<float> tone(2 * static_cast<std::size_t>(TONE_S * SR));
  for (std::size_t i = 0; i < tone.size() / 2; ++i) {
    tone[2 * i] = tone[2 * i + 1] = 0.5f * std::sin(2 * std::numbers::pi * 1000.0 * i / SR);
  }
  double played = clock_now();
  player.write_stdin(tone.data(), tone.size() * sizeof(float));
  player.close_stdin();
  player.wait();
  ASSERT_TRUE(wait_until([&] { return clock_now() - played >= TONE_S + 0.3; }));
  recorder.stop();
  ASSERT_TRUE(recorder.join(5));
  ASSERT_EQ(recorder.error(), "");

  auto wav = ravik_test::read_wav(path("s1.wav"));
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < wav.frames(); ++i) {
    if (std::abs(wav.samples[2 * i]) > 1600) {
      if (!first) first = i;
      last = i;
    }
  }
  ASSERT_TRUE(first.has_value()) << "the tone is not in the file";
  double onset_error_ms = (t0 + *first / SR - played) * 1000;
  double length_ms = (*last - *first) / SR * 1000;
  std::printf("tone onset error: %+.1f ms; tone length in file: %.1f ms\n", onset_error_ms,
              length_ms);
  RecordProperty("onset_error_ms", std::to_string(onset_error_ms));
  EXPECT_LE(std::abs(onset_error_ms), 30.0);
  // What starts there is the tone itself: 1 kHz over its first 100 ms.
  EXPECT_NEAR(rising_crossings_per_second(wav, *first, *first + static_cast<std::size_t>(0.1 * SR)),
              1000, 20);
}

// A sine source sends what it renders two seconds at a time, and a stream's first read takes
// such a burst as soon as it has arrived, often before the stream's timing has. The burst is
// stamped all the same: left unstamped, it would be taken as sound captured from the opening
// on, and start the sound file seconds late. Whether the timing is there at that read is a
// race, so several streams are opened in turn, and each must be right.
TEST_F(PulseAudioTest, BurstAtTheFirstReadIsStampedWithItsCaptureTime) {
  ravik_test::PrivatePulse pulse(
      {"module-null-sink sink_name=spk", "module-sine-source source_name=mic frequency=440"});
  PulseServerOverride server(pulse.server());
  for (int attempt = 1; attempt <= 20; ++attempt) {
    SCOPED_TRACE("stream " + std::to_string(attempt));
    std::unique_ptr<platform::AudioSource> source = platform::find_source("mic", "");
    std::unique_ptr<platform::AudioStream> stream = source->open(48000, 2, 2048);
    std::optional<platform::AudioBlock> block;
    ASSERT_TRUE(wait_until([&] {
      block = stream->read();
      return block && !block->samples.empty();
    }));
    const double read_at = clock_now();
    ASSERT_TRUE(block->captured_at.has_value()) << "the first sound came without its capture time";
    // Its last frame was captured before the read, at most one burst before (the rest of the
    // burst may still be on its way), give or take the few milliseconds the stamps wander.
    const double last_frame = *block->captured_at + (block->frames() - 1) / SR;
    EXPECT_LE(last_frame, read_at + 0.05);
    EXPECT_GE(last_frame, read_at - 2.05);
  }
}

TEST_F(PulseAudioTest, SineSourceRecordsAsTheDefaultMicrophone) {
  AudioRecorder recorder("mic", path("m1.wav"));
  record_for(recorder, 0.6);
  EXPECT_EQ(recorder.error(), "");
  EXPECT_EQ(ravik_test::wav_problem(path("m1.wav")), "");
  auto wav = ravik_test::read_wav(path("m1.wav"));
  ASSERT_GE(wav.frames(), static_cast<std::size_t>(0.5 * SR));
  std::size_t from = wav.frames() / 4, to = wav.frames() * 3 / 4;
  EXPECT_NEAR(rising_crossings_per_second(wav, from, to), 440, 15);
  EXPECT_GT(peak(wav, from, to), 1000);
}

TEST_F(PulseAudioTest, MicrophoneNobodyBearsRecordsTheDefaultOneWithoutError) {
  AudioRecorder recorder("mic", path("m1.wav"), "Heç kimin mikrofonu");
  record_for(recorder, 0.6);
  EXPECT_EQ(recorder.error(), "");
  auto wav = ravik_test::read_wav(path("m1.wav"));
  std::size_t from = wav.frames() / 4, to = wav.frames() * 3 / 4;
  EXPECT_NEAR(rising_crossings_per_second(wav, from, to), 440, 15);
}

TEST_F(PulseAudioTest, MicrophonesAreTheSourcesThatMonitorNothing) {
  std::vector<std::string> expected = pactl_microphones();
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> names = ravik_core::microphones();
  EXPECT_EQ(names, expected);
  for (const std::string& name : names) EXPECT_EQ(name.find("Monitor"), std::string::npos);
  EXPECT_TRUE(ravik_core::audio_available());

  // A microphone chosen by that name is the one recorded.
  AudioRecorder recorder("mic", path("m1.wav"), names.front());
  record_for(recorder, 0.4);
  EXPECT_EQ(recorder.error(), "");
  auto wav = ravik_test::read_wav(path("m1.wav"));
  EXPECT_GT(peak(wav, wav.frames() / 4, wav.frames() * 3 / 4), 1000);
}

TEST_F(PulseAudioTest, WithoutAServerNoSourceIsFoundAndNoFileMade) {
  PulseServerOverride no_server("unix:" + path("nobody-listens/native"));
  for (const char* kind : {"system", "mic"}) {
    AudioRecorder recorder(kind, path(std::string(kind) + ".wav"));
    recorder.start();
    ASSERT_TRUE(recorder.join(10)) << kind;
    const std::string label = std::string(kind) == "system" ? "Kompüterin səsi" : "Mikrofon";
    EXPECT_EQ(recorder.error(), "Səs mənbəyi tapılmadı (" + label +
                                    "): səs xidməti cavab vermir — kompüteri yenidən başladın. "
                                    "(kod: Connection refused)");
    EXPECT_FALSE(recorder.t0().has_value());
    EXPECT_FALSE(fs::exists(path(std::string(kind) + ".wav")));
  }
  EXPECT_EQ(ravik_core::microphones(), std::vector<std::string>{});
  EXPECT_TRUE(ravik_core::audio_available());  // the library is there; the server is not
}

TEST_F(PulseAudioTest, ServerWithoutMicrophonesHasNoDefaultOne) {
  // Only a null sink: the default source is its monitor, which is no microphone.
  ravik_test::PrivatePulse pulse({"module-null-sink sink_name=only_speaker"});
  PulseServerOverride server(pulse.server());
  EXPECT_EQ(ravik_core::microphones(), std::vector<std::string>{});

  AudioRecorder mic("mic", path("m1.wav"));
  mic.start();
  ASSERT_TRUE(mic.join(10));
  EXPECT_EQ(mic.error().rfind("Səs mənbəyi tapılmadı (Mikrofon): kompüterdə belə cihaz yoxdur və "
                              "ya söndürülüb. (kod: ",
                              0),
            0u)
      << mic.error();
  EXPECT_NE(mic.error().find("monitor"), std::string::npos) << mic.error();
  EXPECT_FALSE(fs::exists(path("m1.wav")));

  AudioRecorder system("system", path("s1.wav"));
  record_for(system, 0.3);
  EXPECT_EQ(system.error(), "");
  EXPECT_EQ(ravik_test::wav_problem(path("s1.wav")), "");
}

// Sound the server had sent before it died, which the recorder had not read yet (its thread
// was late): it is in the file, and the failure is told naming the source.
TEST_F(PulseAudioTest, SoundThatArrivedBeforeTheServerDiedIsKept) {
  auto pulse = std::make_unique<ravik_test::PrivatePulse>(
      std::vector<std::string>{"module-null-sink sink_name=spk"});
  PulseServerOverride server(pulse->server());
  auto held = std::make_shared<std::atomic<bool>>(false);
  AudioRecorder recorder(
      "system", path("s1.wav"), "", [held](const std::string& kind, const std::string& name) {
        return std::make_unique<HeldSource>(platform::find_source(kind, name), held);
      });
  recorder.start();
  ASSERT_TRUE(
      wait_until([&] { return recorder.frames() >= 0.2 * SR || !recorder.error().empty(); }));
  ASSERT_EQ(recorder.error(), "");
  *held = true;
  constexpr double TONE_S = 0.5;
  play_tone("spk", TONE_S);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last of it on its way
  pulse->kill_now();
  *held = false;
  ASSERT_TRUE(recorder.join(10));  // the failure ends the recording without a stop

  EXPECT_EQ(recorder.error(), DEAD_SERVER("Kompüterin səsi"));
  EXPECT_EQ(ravik_test::wav_problem(path("s1.wav")), "");
  auto wav = ravik_test::read_wav(path("s1.wav"));
  std::size_t loud = 0;
  for (std::size_t i = 0; i < wav.frames(); ++i) loud += std::abs(wav.samples[2 * i]) > 1600;
  // A 1 kHz sine at half scale is above a tenth of full scale about 87 % of the time.
  const double tone_s = loud / SR / 0.87;
  std::printf("tone played: %.3f s; in the file: %.3f s\n", TONE_S, tone_s);
  EXPECT_GT(tone_s, TONE_S - 0.05);
}

// Both sources of a recording on a sound server that dies: one warning, naming both.
TEST_F(PulseAudioTest, ServerDyingUnderARecordingIsOneWarningNamingTheSources) {
  auto pulse = std::make_unique<ravik_test::PrivatePulse>(std::vector<std::string>{
      "module-null-sink sink_name=spk", "module-sine-source source_name=mic frequency=440"});
  PulseServerOverride server(pulse->server());
  ravik_core::RecorderOptions options;
  options.out_dir = path("videolar");
  options.mic = true;
  options.test_source = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30,realtime"};
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 320, 240), options);
  recorder.start();
  ASSERT_TRUE(wait_until([&] { return recorder.elapsed() >= 1.0; }, 60));
  pulse->kill_now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  recorder.finish();
  EXPECT_EQ(recorder.errors(), std::vector<std::string>{DEAD_SERVER("Kompüterin səsi, Mikrofon")});
}

TEST_F(PulseAudioTest, ServerDyingMidRecordingKeepsWhatWasWritten) {
  ravik_test::PrivatePulse pulse(
      {"module-null-sink sink_name=spk", "module-sine-source source_name=mic frequency=440"});
  PulseServerOverride server(pulse.server());
  AudioRecorder recorder("mic", path("m1.wav"));
  recorder.start();
  ASSERT_TRUE(wait_until([&] { return recorder.frames() >= 0.3 * SR; }));
  pulse.kill_now();
  double killed = clock_now();
  ASSERT_TRUE(recorder.join(10));  // the failure ends the recording without a stop

  EXPECT_EQ(recorder.error(), DEAD_SERVER("Mikrofon"));
  ASSERT_TRUE(recorder.t0().has_value());
  EXPECT_EQ(ravik_test::wav_problem(path("m1.wav")), "");
  auto wav = ravik_test::read_wav(path("m1.wav"));
  // The sine up to the failure (an idle source may deliver ahead of the clock; that is kept),
  // then silence up to the clock at closing.
  EXPECT_GT(peak(wav, 0, static_cast<std::size_t>(0.3 * SR)), 1000);
  EXPECT_GE(recorder.frames(), static_cast<std::int64_t>(0.3 * SR));
  EXPECT_GE(wav.frames(), static_cast<std::size_t>(recorder.frames()));
  EXPECT_GE(wav.frames(), static_cast<std::size_t>((killed - *recorder.t0()) * SR));
}

}  // namespace
