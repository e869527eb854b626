// One segment's sound encoded while the segment records: its sound files, read as they grow,
// trimmed and mixed the way a part's sound is made from them afterwards (parts.h), and fed to
// an AAC encoder as a WAV stream on its standard input. A stop then leaves only the last
// moments to mix and encode, whatever the segment's length. The WAV files stay the record of
// what was captured: when the encoder fails, or the part turns out to need other trims or
// another place than the ones it began with, finishing makes the sound from them instead.
//
// The encoding begins once everything that places the sound is known: where the parts before
// it leave the picture and the sound, the segment's video start (from the capture's output),
// and each source's first stamp. It keeps a little behind the files, so that a picture that
// ends before its sound never needs sound taken back from the encoder.
//
// Threads: one of its own, which polls the sources; finish may come from any one other thread,
// cancel from any threads, even at once (the part's maker and the recorder's own end).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/adts_sound.h"
#include "core/audio.h"
#include "core/parts.h"
#include "platform/process.h"

namespace ravik_core {

class LiveSound {
 public:
  // Where the parts before this one leave the picture and the sound, once known.
  using Placement = std::function<std::optional<Timeline>()>;
  // The moment whose sound belongs with the segment's first frame, once known for good.
  using SoundStart = std::function<std::optional<double>()>;

  // Starts the thread that begins and feeds the encoder writing `out_aac`. The sources must
  // outlive this object.
  LiveSound(std::string ff, std::string out_aac, std::vector<const AudioRecorder*> sources,
            SoundStart sound_start, Placement placement);
  // Cancels what still runs.
  ~LiveSound();
  LiveSound(const LiveSound&) = delete;
  LiveSound& operator=(const LiveSound&) = delete;

  // Once the sources have ended (their files complete): ends the encoding as the part of
  // `audios` placed after `before`, `plan.length` samples long, and gives the AAC frames
  // written to path(), which the caller then owns. Nothing when it never began, began with
  // other trims or another place, or the encoder failed, and for every call after the first;
  // the caller then makes the sound from the files.
  std::optional<std::int64_t> finish(const std::vector<AudioPart>& audios, Timeline before,
                                     SoundPlan plan);
  // Ends the encoder at once without a result, or lets it end when finish has ended it; waits
  // for it and lets go of the sound files. A finish after it gives nothing.
  void cancel();
  const std::string& path() const { return out_aac_; }
  // Seconds of sound handed to the encoder so far.
  double sent_s() const { return static_cast<double>(sent_frames_.load()) / SOUND_RATE; }

 private:
  struct Source {
    const AudioRecorder* recorder;
    std::int64_t first = 0;  // the file's frame that goes first into the mix
    std::ifstream file;
  };
  struct Ending {
    std::vector<AudioPart> audios;
    Timeline before;
    SoundPlan plan;
  };

  void work();
  // Launches the encoder once everything that places the sound is known; false until then.
  bool try_begin();
  // Mixes and sends the output frames up to `until` (output frame count); false when the
  // encoder no longer takes them.
  bool send_until(std::int64_t until);
  // Output frames the files hold now, less the margin kept back.
  std::int64_t ready_now() const;
  std::optional<std::int64_t> complete(const Ending& ending);
  bool same_sources(const std::vector<AudioPart>& audios, std::int64_t skip) const;
  void end_encoder(bool kill);

  const std::string ff_;
  const std::string out_aac_;
  const SoundStart sound_start_;
  const Placement placement_;
  std::vector<Source> sources_;

  // Set on the thread only.
  std::optional<platform::ChildProcess> encoder_;
  Timeline began_before_;
  std::int64_t skip_ = 0;
  std::int64_t lead_ = 0;                     // silent output frames before the files' sound
  std::int64_t written_ = 0;                  // output frames sent
  std::atomic<std::int64_t> sent_frames_{0};  // the same, for other threads
  AdtsScanner output_{out_aac_};              // the encoder's frames written so far

  std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;
  std::optional<Ending> ending_;
  bool done_ = false;
  std::optional<std::int64_t> frames_;
  // Held while the thread is joined, so that two cancels never join it at once.
  std::mutex join_mutex_;
  std::thread thread_;
};

}  // namespace ravik_core
