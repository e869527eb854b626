// Records one sound source into one WAV file on a thread of its own, in step with the
// recording clock: the file starts at the moment its first sample was captured (t0), the
// sound the source says it left out becomes silence, and the tail up to the stop is silence.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_source.h"

namespace ravik_core {

// Finds the device for a kind ("system" or a microphone) and a microphone name. Throws on
// failure (platform::AudioError), which the recorder words as "Səs mənbəyi tapılmadı (…): …".
using SourceFinder = std::function<std::unique_ptr<platform::AudioSource>(
    const std::string& kind, const std::string& mic_name)>;

class AudioRecorder {
 public:
  // kind "system" records the computer's sound, any other kind a microphone: mic_name, or the
  // default microphone when it is empty or nobody bears it. Opens nothing yet.
  AudioRecorder(std::string kind, std::string path, std::string mic_name = "",
                SourceFinder find_source = platform::find_source);
  // Stops the recording; waits for it when it has already ended, otherwise lets it finish on
  // its own (it owns what it touches).
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  // Starts the recording thread; a recorder records once.
  void start();
  // Asks the thread to end after its current read; returns at once.
  void stop();
  // Waits at most timeout_s seconds for the thread to end; true when it has.
  bool join(double timeout_s);

  const std::string& kind() const;
  const std::string& path() const;
  const std::string& mic_name() const;
  // Clock reading at which the file's first frame was captured: right after the stream opened,
  // then, once the first sound arrives, the capture time the source gives for it (the source's
  // latency taken off). None until the stream opened, or when it never did.
  std::optional<double> t0() const;
  // Frames the reading loop wrote, captured and filled silence alike; not the tail fill.
  std::int64_t frames() const;
  // The failure that ended or spoiled the recording, naming the source as the main window
  // does: "Səs mənbəyi tapılmadı (Mikrofon): …" when no device was found, "Səs yazılmadı
  // (Kompüterin səsi): …" when its sound could not be recorded, each with what to do and the
  // sound system's code; empty when there was none.
  std::string error() const;

 private:
  friend std::vector<std::string> sound_warnings(
      const std::vector<std::unique_ptr<AudioRecorder>>& recorders);
  struct Shared;
  class Track;
  static void run(const std::shared_ptr<Shared>& shared);
  static void record(Shared& shared, platform::AudioSource& source);
  static void take_late_sound(Shared& shared, platform::AudioStream& stream, Track& track);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::mutex join_mutex_;
};

// The warnings of ended sound recorders (those of one segment): sources that failed the same
// way share one warning that names them all ("Səs yazılmadı (Kompüterin səsi, Mikrofon): …"),
// so that a sound server that went away is told once.
std::vector<std::string> sound_warnings(
    const std::vector<std::unique_ptr<AudioRecorder>>& recorders);

// Whether sound can be recorded at all; never fails.
bool audio_available();

// Names for the microphone menu, in the sound system's order; empty on any failure.
std::vector<std::string> microphones();

}  // namespace ravik_core
