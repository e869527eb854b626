// Writes tracks of samples into an MP4 file that plays while it downloads: ftyp, then the
// movie (moov) with each track's tables, then the samples (mdat) interleaved in chunks of
// about half a second, as ffmpeg's "-movflags +faststart" lays them out. Each track's samples
// are read from `sources` (a sample's `source` is an index into it) and written as they are,
// with the track's parameter sets put in where a sample asks for them. Chunk offsets take
// 64 bits once the file passes 4 GB.
#pragma once

#include <string>
#include <vector>

#include "core/media_tracks.h"

namespace ravik_core {

// The pieces of such a file, for a writer that lays out the samples itself (live_join.h):
// the file type box; the movie for samples laid out in `chunks` from file offset `data_at`
// (64-bit offsets with `wide_offsets`); the header of the samples' box (its 16-byte form
// with `wide`, whose size can later be set to anything).
std::string file_type_box();
std::string movie_box(const std::vector<Track>& tracks, const std::vector<Chunk>& chunks,
                      std::uint64_t data_at, bool wide_offsets);
std::string mdat_header(std::uint64_t data_size, bool wide);

// Throws std::runtime_error when a source cannot be read or the file cannot be written.
void write_mp4(const std::string& path, const std::vector<Track>& tracks,
               const std::vector<std::string>& sources);

}  // namespace ravik_core
