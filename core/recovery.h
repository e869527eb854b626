// Recordings cut short by a crash, a kill or a power loss: their temporary folders stay in the
// output folder with every segment written so far (the last one's video ends where ffmpeg was
// stopped, and its sound files may carry headers that were never brought up to date). At the
// program's next start each folder that nobody holds is turned into its video with the
// finishing code, as finishing would have done, or from the video written while recording
// (live_join.h) when its journal names more pictures than the segments hold; a folder with nothing
// playable in it goes, and a folder that gives no video keeps a mark so that the user is told about
// it only once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/local_time.h"

namespace ravik_core {

// The file that marks a folder the user has been told no video could be made from.
inline constexpr const char* REPORTED_MARK = "bildirildi";

// What became of one abandoned folder.
struct Recovered {
  enum class Kind {
    video,    // its video is made and the folder is gone
    removed,  // it held nothing playable and is gone
    failed,   // no video could be made; the folder stays, marked as reported, and is
              // tried again at the next start
  };
  Kind kind = Kind::removed;
  std::string folder;
  std::string video;             // video: the new file
  std::string error;             // failed: why, in the user's language
  bool reported_before = false;  // the folder was marked as reported at an earlier start
};

// The recordings' temporary folders directly in `out_dir` (UTF-8 paths, in name order); none
// when the folder cannot be read.
std::vector<std::string> recording_folders(const std::string& out_dir);

// Takes over every recording folder in `out_dir` that no running recording holds: each becomes
// a video in `out_dir` named from `prefix` and the time its recording began, or is removed, or
// is marked as reported (and tried again at the next start, reported_before then telling
// that the user knows). A folder marked finished (recording_folder.h) has its delivery
// completed and is removed, and has no outcome unless its video had not reached its place
// whole. Holds each folder's claim while it works on it. Without ffmpeg (`ff` empty) only the
// finished folders are dealt with. Runs for minutes on long recordings: not on the window
// thread.
std::vector<Recovered> recover_recordings(const std::string& out_dir, const std::string& ff,
                                          const std::string& prefix);

// One folder whose claim `lock` the caller holds; the claim is given up when the folder goes.
Recovered recover_folder(const std::string& folder, const std::string& out_dir,
                         const std::string& ff, const std::string& prefix,
                         std::optional<platform::FolderLock>& lock);

// Internal step: when the recording in `folder` began. The folder's name holds the time of day
// (".yazilir_HHMMSS" and microseconds); the day is the last one on which that time came no later
// than `earliest_file`, the local time of the folder's oldest file (a recording that went past
// midnight began the day before). The time of that file when the name holds no time.
platform::LocalTime recording_start(const std::string& folder_name,
                                    const platform::LocalTime& earliest_file);

// Internal step: brings the two size fields of a 44-byte-header WAV file up to its real size
// (whole frames), as a recorder that was killed may not have. False when the file is no such
// WAV file or cannot be written.
bool repair_wav_sizes(const std::string& path);

}  // namespace ravik_core
