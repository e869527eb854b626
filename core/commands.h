// ffmpeg argument lists for capture, mux, join and the small copy. The first element of a
// full command is the ffmpeg path as given; each element is one argument, passed unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravik_core {

using Args = std::vector<std::string>;

// What to capture: a rectangle of the virtual desktop in physical pixels, or one window by
// its full title.
struct Area {
  enum class Kind { rect, window };

  Kind kind = Kind::rect;
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::string title;

  static Area rect(int x, int y, int w, int h) { return Area{Kind::rect, x, y, w, h, {}}; }
  static Area window(std::string title) { return Area{Kind::window, 0, 0, 0, 0, std::move(title)}; }
  bool is_window() const { return kind == Kind::window; }
};

// One sound file of a segment and by how many seconds it started before the segment's video
// (a negative trim counts as 0).
struct AudioPart {
  std::string wav;
  double trim_s = 0.0;
};

// n cut toward zero, lowered to even when odd, at least 2 (1921 gives 1920, -5 gives 2).
int even(double n);

// The screen input for Windows' gdigrab: "-f gdigrab -framerate F -draw_mouse C" then
// "-i title=T" for a window, or the offsets, the even size, "-show_region 0 -i desktop".
Args gdigrab_input_args(const Area& area, int fps, bool cursor = true);

// The screen input for X11's x11grab on `display` (e.g. ":0"): "-f x11grab -framerate F
// -draw_mouse C", then "-video_size WxH -i DISPLAY+x,y" for a rectangle, or
// "-window_id ID -i DISPLAY" for a window, whose id the caller has found by its title
// (std::invalid_argument without one).
Args x11grab_input_args(const Area& area, int fps, bool cursor, const std::string& display,
                        std::optional<std::uint64_t> window_id = std::nullopt);

// The screen input of the running system (x11grab takes DISPLAY from the environment).
Args video_input_args(const Area& area, int fps, bool cursor = true,
                      std::optional<std::uint64_t> window_id = std::nullopt);

// Records one silent segment into `out_mkv`: H.264 ultrafast, key frame every 2 s, sizes
// padded to even, the file written as it goes (a cluster each second at least). A non-empty
// `test_source` replaces the screen input.
Args capture_cmd(const std::string& ff, const Area& area, int fps, const std::string& out_mkv,
                 bool cursor = true, const Args& test_source = {},
                 std::optional<std::uint64_t> window_id = std::nullopt);

// The segment's video (copied) with its sound files trimmed, mixed and encoded as AAC into
// one MP4 part; without sound files the video alone is copied.
Args mux_cmd(const std::string& ff, const std::string& video, const std::vector<AudioPart>& audios,
             const std::string& out_mp4);

// Internal step of mux_cmd: the -filter_complex text for the parts, and its audio label.
struct AudioFilter {
  std::string graph;
  std::string label;
};
AudioFilter audio_filter(const std::vector<AudioPart>& audios);

// How a join list names its parts.
enum class ListForm {
  // Each part's full path with "\" turned into "/" (Windows paths, which hold no line break).
  full_paths,
  // Each part's file name alone, for ffmpeg run in the list's folder, which holds the parts:
  // no folder name passes through the list or ffmpeg's URL rules, so a line break, a
  // backslash, "?" or "#" in it does no harm (Linux paths may hold all of these).
  names,
};

// The running system's form: full_paths on Windows, names elsewhere.
ListForm list_form();

// The join list's bytes: UTF-8, one line "file '...'" per part ("'" written as '\''), CR LF.
std::string concat_list(const std::vector<std::string>& parts, ListForm form);

// Whether the parts in `folder` can be named in a join list of this form: a full path cannot
// hold a line break or any other control character.
bool list_can_carry(const std::string& folder, ListForm form);

// A command and the folder it runs in (empty: wherever this process runs).
struct Command {
  Args args;
  std::string working_dir;
};

// Writes `list_file` (beside the parts) and gives the command that joins the video parts by
// stream copy into `out_mp4`, with the recording's sound (`sound`: AAC in ADTS, copied too) or
// without sound when `sound` is empty. Throws UserError (a full disk, or a folder that cannot
// be written, with the system's code) when the list file cannot be written.
Command join_cmd(const std::string& ff, const std::vector<std::string>& video_parts,
                 const std::string& sound, const std::string& out_mp4, const std::string& list_file,
                 ListForm form = list_form());

// The first sample of a sound file that a part's sound takes: past the file's trim (a negative
// one counting as 0), then `skip_samples` more when the skip is positive.
std::int64_t first_sound_sample(const AudioPart& audio, std::int64_t skip_samples);

// One part's sound as AAC in ADTS, exactly `length_samples` samples at 48000 Hz, stereo: the
// sound files trimmed (each by its own trim, a negative one counting as 0, then by
// `skip_samples` more; a negative skip puts that much silence before them) and mixed, filled
// with silence to the length when they end early; silence alone without sound files.
Args part_sound_cmd(const std::string& ff, const std::vector<AudioPart>& audios,
                    std::int64_t skip_samples, std::int64_t length_samples,
                    const std::string& out_aac);

// Encodes sound arriving on standard input as a WAV stream (its size fields unknown) into AAC
// in ADTS, as part_sound_cmd does.
Args sound_encoder_cmd(const std::string& ff, const std::string& out_aac);

// The small copy: at most `height` lines, width following the aspect ratio as an even number.
Args compress_cmd(const std::string& ff, const std::string& src, const std::string& out_mp4,
                  int height = 720);

}  // namespace ravik_core
