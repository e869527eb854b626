#include "core/mp4_join.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/adts_sound.h"
#include "core/h264_config.h"
#include "core/h264_segment.h"
#include "core/mp4_writer.h"
#include "platform/files.h"

namespace ravik_core {
namespace {

constexpr std::uint64_t NS_PER_SECOND = 1000000000;
// ffmpeg's MP4 writer counts a picture track in a multiple of its source's time units of at
// least this many a second.
constexpr std::uint32_t LEAST_PICTURE_UNITS = 10000;

// A timeline's samples at 48000 Hz in the track's units.
std::int64_t in_units(std::int64_t samples, std::uint32_t units) {
  return (samples * units + SOUND_RATE / 2) / SOUND_RATE;
}

// Adds a part's samples, placed already, to the track's. The first part's are taken as they
// are: at the end of a long recording the first touch of new memory costs more than the rest
// of the join.
void append_samples(Track& track, std::vector<Sample>&& samples) {
  if (track.samples.empty())
    track.samples = std::move(samples);
  else
    track.samples.insert(track.samples.end(), samples.begin(), samples.end());
}

Track picture_track(const std::vector<Part>& parts, std::vector<SegmentPicture>&& pictures) {
  Track track;
  track.kind = Track::Kind::picture;
  std::uint64_t unit_ns = 0;
  std::int64_t factor = 1;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const Part& part = parts[p];
    SegmentPicture& picture = pictures.at(p);
    if (picture.frames.empty()) throw Unjoinable("a part without frames");
    if (track.config.empty()) {
      if (NS_PER_SECOND % picture.unit_ns != 0) throw Unjoinable("an unusual time scale");
      unit_ns = picture.unit_ns;
      const auto base = static_cast<std::uint32_t>(NS_PER_SECOND / unit_ns);
      track.units_per_second = base;
      while (track.units_per_second < LEAST_PICTURE_UNITS) track.units_per_second *= 2;
      factor = track.units_per_second / base;
      track.config = picture.config;
      track.sets = picture.sets;
      track.width = picture.width;
      track.height = picture.height;
    } else if (!decodes_alike(picture.config, track.config) || picture.unit_ns != unit_ns ||
               picture.width != track.width || picture.height != track.height) {
      throw Unjoinable("the parts' pictures differ");
    }
    const std::int64_t start = in_units(part.before.video, track.units_per_second);
    const std::int64_t end = in_units(part.after.video, track.units_per_second);
    std::vector<Sample>& frames = picture.frames;
    const std::int64_t first = frames.front().time;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      frames[i].time = start + (frames[i].time - first) * factor;
      if (i > 0)
        frames[i - 1].duration = static_cast<std::uint32_t>(frames[i].time - frames[i - 1].time);
    }
    Sample& last = frames.back();
    if (end <= last.time || end - last.time > UINT32_MAX)
      throw Unjoinable("a part's frames do not fit its length");
    last.duration = static_cast<std::uint32_t>(end - last.time);
    append_samples(track, std::move(frames));
  }
  return track;
}

// The parts' sound files end to end, as one stream.
Track sound_track(const std::vector<Part>& parts, std::vector<AdtsSound>&& sounds) {
  Track track;
  track.kind = Track::Kind::sound;
  std::int64_t time = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (parts[p].sound.empty()) continue;
    AdtsSound& sound = sounds.at(p);
    if (track.config.empty()) {
      track.config = sound.config;
      track.units_per_second = static_cast<std::uint32_t>(sound.sample_rate);
      track.sample_rate = sound.sample_rate;
      track.channels = sound.channels;
    } else if (sound.config != track.config) {
      throw Unjoinable("the parts' sound differs");
    }
    for (Sample& frame : sound.frames) {
      frame.time = time;
      frame.duration = AAC_FRAME;
      time += AAC_FRAME;
    }
    append_samples(track, std::move(sound.frames));
  }
  if (track.samples.empty()) throw Unjoinable("no sound frames");
  return track;
}

bool any_real_sound(const std::vector<Part>& parts) {
  return std::any_of(parts.begin(), parts.end(), [](const Part& p) { return p.real_sound; });
}

}  // namespace

std::vector<Track> joined_tracks(const std::vector<Part>& parts,
                                 std::vector<SegmentPicture>&& pictures,
                                 std::vector<AdtsSound>&& sounds) {
  if (parts.empty()) throw Unjoinable("no part");
  std::vector<Track> tracks;
  tracks.push_back(picture_track(parts, std::move(pictures)));
  if (any_real_sound(parts)) tracks.push_back(sound_track(parts, std::move(sounds)));
  return tracks;
}

std::optional<std::string> join_in_process(const std::vector<Part>& parts,
                                           const std::string& final_path) {
  try {
    // Each file is a source of its own: a part's picture, then its sound.
    std::vector<std::string> sources;
    std::vector<SegmentPicture> pictures;
    std::vector<AdtsSound> sounds;
    const bool with_sound = any_real_sound(parts);
    for (const Part& part : parts) {
      pictures.push_back(read_segment_picture(part.recorded));
      for (Sample& frame : pictures.back().frames) frame.source = sources.size();
      sources.push_back(part.recorded);
      sounds.emplace_back();
      if (!with_sound || part.sound.empty()) continue;
      sounds.back() = read_adts_sound(part.sound);
      for (Sample& frame : sounds.back().frames) frame.source = sources.size();
      sources.push_back(part.sound);
    }
    write_mp4(final_path, joined_tracks(parts, std::move(pictures), std::move(sounds)), sources);
    return std::nullopt;
  } catch (const std::exception& e) {
    platform::delete_file(final_path);  // a half-written video must not pass for one
    return std::string(e.what());
  }
}

}  // namespace ravik_core
