// Sound capture devices: the computer's own sound (the loopback of the default speaker) and
// microphones, opened as streams that hand over whatever has arrived since the last read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A failure of the sound system: what kind of trouble it is, for the user's message, and the
// sound system's own text and code for support ("the audio stream could not be set up: …",
// "HRESULT 0x88890003"; PulseAudio's "Connection terminated" serves as both).
class AudioError : public std::runtime_error {
 public:
  enum class Kind {
    other,
    no_sound_system,  // the sound service or server cannot be reached
    no_device,        // no such device: no default speaker, no microphone
    device_refused,   // the device is there but will not open for recording
    device_lost,      // the device or the sound service went away while recording
  };
  explicit AudioError(const std::string& text, Kind kind = Kind::other, std::string code = "")
      : std::runtime_error(text), kind_(kind), code_(code.empty() ? text : std::move(code)) {}
  Kind kind() const { return kind_; }
  const std::string& code() const { return code_; }

 private:
  Kind kind_;
  std::string code_;
};

// Samples that arrived together: frames × channels floats, interleaved, nominally −1 … 1.
// A channel count of 1 stands for a plain sequence of samples as well.
//
// Sound that arrives late is not lost: only the source knows what it left out (an overrun, a
// discontinuity, a loopback device that sends nothing while nothing plays), and it says so in
// missing_before; the recorder writes that much silence ahead of the samples.
struct AudioBlock {
  AudioBlock() = default;
  AudioBlock(int channels, std::vector<float> samples)
      : channels(channels), samples(std::move(samples)) {}

  int channels = 2;
  std::vector<float> samples;
  // Frames the source did not deliver just before these samples.
  std::int64_t missing_before = 0;
  // When the first of the samples was captured, in seconds of std::chrono::steady_clock (the
  // recording clock), when the source can tell: the device's own time stamp, which a late
  // read does not move.
  std::optional<double> captured_at;

  std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

// An open capture stream; destroying it closes the stream.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // The frames that arrived since the last read, without waiting for a full block: an empty
  // block or nothing at all when none did. Throws AudioError when the device fails.
  virtual std::optional<AudioBlock> read() = 0;
};

// A capture device found but not yet opened.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // The device's name as the user knows it.
  virtual std::string name() const = 0;
  // Opens a capture stream. Throws AudioError.
  virtual std::unique_ptr<AudioStream> open(int sample_rate, int channels, int block_frames) = 0;
};

// The device to record: for kind "system" the loopback of the default speaker; otherwise the
// microphone whose name is exactly mic_name, else the default microphone. Throws AudioError
// when there is none or the sound system cannot be reached.
std::unique_ptr<AudioSource> find_source(const std::string& kind, const std::string& mic_name);

// Whether the sound system's library can be loaded at all; opens no device.
bool audio_library_loads();

// Names of all capture devices except loopbacks, in the sound system's order. Throws AudioError.
std::vector<std::string> microphone_names();

// Name of the default speaker. Throws AudioError when there is none.
std::string default_speaker_name();

// Name of the default microphone. Throws AudioError when there is none.
std::string default_microphone_name();

}  // namespace platform
