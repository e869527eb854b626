// Joins a recording's parts into the final MP4 in this process: each part's picture read from
// its recorded Matroska segment and its sound from its ADTS file, placed where ffmpeg's
// concat join places them (each part's picture from where the parts before it end, its last
// frame lasting to the part's end, per the parts' timeline; the parts' sound frames end to
// end), written with the movie ahead of the samples. One ffmpeg run after the stop cost more
// than the whole join: ffmpeg hands every packet from thread to thread, and starting it alone
// takes a noticeable share of a second.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/adts_sound.h"
#include "core/h264_segment.h"
#include "core/media_tracks.h"
#include "core/parts.h"

namespace ravik_core {

// The tracks of the joined video: each part's picture (`pictures`, one for each part) where
// the parts' timeline places it, and, when any part's sound came from sound files, the parts'
// sound (`sounds`, one for each part, read for those with a sound file) end to end; the
// frames become the tracks' samples where they are. Throws Unjoinable when the parts cannot be
// joined so.
std::vector<Track> joined_tracks(const std::vector<Part>& parts,
                                 std::vector<SegmentPicture>&& pictures,
                                 std::vector<AdtsSound>&& sounds);

// Writes `final_path` from the made parts, in order; nothing when it did, else why it did not
// (a file it does not know, one it cannot read, a disk that will not take the video), and
// then nothing is left at `final_path`.
std::optional<std::string> join_in_process(const std::vector<Part>& parts,
                                           const std::string& final_path);

}  // namespace ravik_core
