// Sound capture through WASAPI, against the virtual desktop's sound server: its default
// microphone is a 440 Hz sine source, its default speaker a null sink.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/audio.h"
#include "platform/audio_source.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

// Reads from the stream until at least `frames` frames arrived (or 20 s passed); all of them.
platform::AudioBlock collect(platform::AudioStream& stream, std::size_t frames) {
  platform::AudioBlock all;
  ravik_test::wait_until([&] {
    if (auto block = stream.read()) {
      all.channels = block->channels;
      all.samples.insert(all.samples.end(), block->samples.begin(), block->samples.end());
    }
    return all.frames() >= frames;
  });
  return all;
}

// Whether this runs under Wine rather than Windows: Wine's ntdll names its version.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

float loudest(const platform::AudioBlock& block) {
  float peak = 0.0f;
  for (float s : block.samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

TEST(WindowsAudio, MicrophoneDeliversTheSineSource) {
  std::vector<std::string> mics = platform::microphone_names();
  ASSERT_FALSE(mics.empty());
  std::string default_mic = platform::default_microphone_name();
  EXPECT_NE(std::find(mics.begin(), mics.end(), default_mic), mics.end()) << default_mic;

  std::unique_ptr<platform::AudioSource> source = platform::find_source("mic", "");
  EXPECT_EQ(source->name(), default_mic);
  std::unique_ptr<platform::AudioStream> stream = source->open(48000, 2, 1024);
  platform::AudioBlock block = collect(*stream, 24000);
  ASSERT_GE(block.frames(), 24000u);
  EXPECT_EQ(block.channels, 2);
  EXPECT_GT(loudest(block), 0.05f);
  EXPECT_LE(loudest(block), 1.01f);
}

TEST(WindowsAudio, SpeakerLoopbackDeliversFrames) {
  EXPECT_FALSE(platform::default_speaker_name().empty());
  std::unique_ptr<platform::AudioSource> source = platform::find_source("system", "");
  std::unique_ptr<platform::AudioStream> stream;
  try {
    stream = source->open(48000, 2, 1024);
  } catch (const platform::AudioError& error) {
    // Wine 8 refuses loopback capture on a speaker (AUDCLNT_E_WRONG_ENDPOINT_TYPE); Windows
    // has it, so anywhere else the failure stands.
    if (under_wine() && error.code() == "HRESULT 0x88890003") {
      EXPECT_EQ(error.kind(), platform::AudioError::Kind::device_refused);
      GTEST_SKIP() << "Wine has no WASAPI loopback capture: " << error.what();
    }
    throw;
  }
  // Nothing plays on the null sink: the loopback still runs, with silence.
  platform::AudioBlock block = collect(*stream, 4800);
  EXPECT_GE(block.frames(), 4800u);
}

// Wine refuses loopback capture (AUDCLNT_E_WRONG_ENDPOINT_TYPE): the user reads which source,
// what to do in Azerbaijani, and the code for support, not WASAPI's English.
TEST(WindowsAudio, RefusedLoopbackIsToldInAzerbaijaniWithItsCode) {
  if (!under_wine()) GTEST_SKIP() << "Windows records its speaker's loopback";
  ravik_test::TempFolder folder;
  ravik_core::AudioRecorder recorder("system", folder.file("s1.wav"));
  recorder.start();
  ASSERT_TRUE(recorder.join(20));
  EXPECT_EQ(recorder.error(),
            "Səs yazılmadı (Kompüterin səsi): cihaz yazmağa açılmadı — onu tutan proqramı "
            "bağlayıb yenidən yoxlayın. (kod: HRESULT 0x88890003)");
}

}  // namespace
