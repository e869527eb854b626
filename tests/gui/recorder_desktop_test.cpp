// The recorder on the virtual desktop: x11grab of a rectangle and of one window by its title,
// with the computer's sound from the PulseAudio null sink and the sine microphone mixed in.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/recorder.h"
#include "core/runner.h"
#include "platform/screens.h"
#include "tests/support/media.h"
#include "tests/support/private_pulse.h"
#include "tests/support/recording.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::Area;
using ravik_core::Recorder;
using ravik_core::RecorderOptions;
using ravik_test::record_until;
using ravik_test::wait_until;

constexpr double FRAME_S = 1.0 / 30;
const unsigned long RED = 0xFF0000;
const unsigned long GREEN = 0x00FF00;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

class RecorderDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getenv("PULSE_SERVER"), nullptr) << "run inside scripts/desktop-env";
    display_.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(display_) << "run inside scripts/desktop-env";
  }

  RecorderOptions options(bool sys_audio, bool mic) const {
    RecorderOptions o;
    o.out_dir = temp_.file("videolar");
    o.sys_audio = sys_audio;
    o.mic = mic;
    o.cursor = false;
    return o;
  }

  // A window of one colour: override_redirect places it exactly where asked and leaves it
  // out of the window manager's list; otherwise it is a managed window with a title.
  Window open_window(int x, int y, int w, int h, unsigned long colour, bool override_redirect,
                     const std::string& title = "") {
    Display* d = display_.get();
    XSetWindowAttributes attrs{};
    attrs.override_redirect = override_redirect ? True : False;
    attrs.background_pixel = colour;
    Window window = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    if (!title.empty()) {
      XChangeProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False),
                      XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()),
                      static_cast<int>(title.size()));
    }
    XMapRaised(d, window);
    XSync(d, False);
    EXPECT_TRUE(wait_until([&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable;
    }));
    return window;
  }

  std::string tag() const { return std::to_string(getpid()); }

  ravik_test::TempFolder temp_;
  std::unique_ptr<Display, DisplayCloser> display_;
};

// A sound server of the test's own, set up like the desktop's (a null sink "speaker" that does
// not rewind, kept rendering in small steps by a low-latency reader of its monitor, and a
// 440 Hz sine microphone), so that tones played here reach no other test's recording and
// theirs none of ours. PULSE_SERVER points at it for the object's life.
class PrivateSoundServer {
 public:
  PrivateSoundServer()
      : pulse_({"module-null-sink sink_name=speaker norewinds=1",
                "module-sine-source source_name=sine_mic frequency=440"}),
        reader_({"parec", "--device=speaker.monitor", "--latency-msec=10", "--raw"},
                {{"PULSE_SERVER", pulse_.server()}}, {.quiet = true}),
        server_("PULSE_SERVER", pulse_.server()) {
    pactl("set-default-sink speaker");
    pactl("set-default-source sine_mic");
    EXPECT_TRUE(wait_until([&] {
      return ravik_test::shell_output("pactl --server=" + pulse_.server() +
                                      " list short source-outputs")
                 .find_first_not_of(" \n") != std::string::npos;
    }));
    // The sink rendered a long first block before the reader came; a restart drops it.
    pactl("suspend-sink speaker 1");
    pactl("suspend-sink speaker 0");
  }

 private:
  void pactl(const std::string& command) {
    std::string line = "pactl --server=" + pulse_.server() + " " + command;
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
  }

  ravik_test::PrivatePulse pulse_;
  ravik_test::TestProcess reader_;
  ravik_test::ScopedEnv server_;
};

// Plays `seconds` of a 1 kHz sine into the speaker and returns when it has been played.
void play_tone_into_speaker(double seconds) {
  ravik_test::TestProcess player(
      {"paplay", "--raw", "--format=float32le", "--rate=48000", "--channels=2", "--device=speaker"},
      {}, {.feed_stdin = true});
  std::vector<float> tone(2 * static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < tone.size() / 2; ++i) {
    tone[2 * i] = tone[2 * i + 1] =
        static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0));
  }
  player.write_stdin(tone.data(), tone.size() * sizeof(float));
  player.close_stdin();
  player.wait();
}

TEST_F(RecorderDesktopTest, OddRectangleAwayFromTheOriginWithBothSoundsMixedIn) {
  PrivateSoundServer sound_server;
  // Low on the right, where the window manager puts no new window of another test.
  open_window(1541, 777, 321, 243, RED, true);
  Recorder recorder(Area::rect(1541, 777, 321, 243), options(true, true));
  recorder.start();
  record_until(recorder, 0.5);
  play_tone_into_speaker(0.6);
  record_until(recorder, recorder.elapsed() + 0.5);
  recorder.pause();
  recorder.resume();
  record_until(recorder, recorder.elapsed() + 0.5);
  recorder.stop();
  const double recorded = recorder.elapsed();
  std::string video = recorder.finish();

  EXPECT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  EXPECT_FALSE(fs::exists(recorder.tmp()));
  // The size made even by dropping the odd last pixel, and what lay there: the red window.
  EXPECT_EQ(ravik_test::video_size(video), std::make_pair(320, 242));
  std::vector<int> rgb = ravik_test::mean_colour(video, 0.3);
  ASSERT_EQ(rgb.size(), 3u);
  EXPECT_GT(rgb[0], 200);
  EXPECT_LT(rgb[1], 60);
  EXPECT_LT(rgb[2], 60);
  EXPECT_NEAR(ravik_core::probe_duration(recorder.ff(), video), recorded + 2 * FRAME_S, 0.3);

  // The microphone's 440 Hz throughout; the speaker's 1 kHz together with it while it played.
  std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(video);
  ASSERT_GT(sound.size(), 48000u);
  int windows = 0, with_mic = 0, with_both = 0;
  for (std::size_t from = 0; from + 4800 <= sound.size(); from += 4800, ++windows) {
    bool mic = ravik_test::tone_share(sound, from, from + 4800, 440) > 0.1;
    bool speaker = ravik_test::tone_share(sound, from, from + 4800, 1000) > 0.1;
    with_mic += mic;
    with_both += mic && speaker;
  }
  EXPECT_GE(with_mic, windows - 4) << with_mic << " of " << windows;
  EXPECT_GE(with_both, 3) << "the speaker's tone is missing from the mix";
}

TEST_F(RecorderDesktopTest, WindowByTitleIsRecordedAloneAndPaddedToEven) {
  const std::string title = "Ravik yazı sınağı — pəncərə " + tag();
  open_window(1300, 200, 301, 201, GREEN, false, title);
  ASSERT_TRUE(wait_until([&] { return platform::find_window_id(title).has_value(); }))
      << "the window manager does not list the window";
  Recorder recorder(Area::window(title), options(false, false));
  recorder.start();
  record_until(recorder, 1.0);
  std::string video = recorder.finish();

  EXPECT_TRUE(recorder.errors().empty());
  EXPECT_EQ(ravik_test::video_size(video), std::make_pair(302, 202));
  std::vector<int> rgb = ravik_test::mean_colour(video, 0.5);
  ASSERT_EQ(rgb.size(), 3u);
  EXPECT_LT(rgb[0], 60);
  EXPECT_GT(rgb[1], 200);
  EXPECT_LT(rgb[2], 60);
}

TEST_F(RecorderDesktopTest, WindowNobodyBearsFailsTheStartAndLeavesNothing) {
  Recorder recorder(Area::window("Belə pəncərə yoxdur " + tag()), options(true, false));
  try {
    recorder.start();
    ADD_FAILURE() << "the start did not fail";
  } catch (const ravik_core::UserError& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "Yazı başlamadı. Pəncərə tapılmadı — bağlanıb və ya adı dəyişib. Siyahını yeniləyin.");
  }
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::stopped);
  EXPECT_FALSE(fs::exists(recorder.tmp()));
  EXPECT_TRUE(recorder.segments().empty());
}

}  // namespace
