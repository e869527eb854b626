/*
 * Builds the ffmpeg argument lists that take a recording from screen capture through muxing and
 * joining to a smaller copy; nothing here starts ffmpeg. No state is kept between calls, and
 * join_cmd alone touches the disk, because its command reads a list file that has to exist first.
 * Filter labels count inputs in the order of their -i options: [1:a] is the sound of the second
 * input, so adding or moving an input means renumbering the graph.
 */
#include "core/commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/error.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/screen_grabber.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

// The anullsrc text in part_sound_cmd spells out 48000 as well; the two must change together.
constexpr int SOUND_RATE = 48000;

std::string draw_mouse(bool cursor) {
  return cursor ? "1" : "0";
}

// Only the size is made even, not the offsets, so an 801x601 rectangle loses its last column and
// row and is captured as 800x600.
std::string size_text(const Area& area) {
  return std::to_string(even(area.w)) + "x" + std::to_string(even(area.h));
}

// The trim written with exactly three decimals, to the nearest thousandth.
std::string trim_text(double trim_s) {
  // The largest double has 309 digits before the point, so with the point and three decimals it
  // still fits. std::to_chars ignores the locale, which keeps the decimal sign a point.
  std::array<char, 400> buffer{};
  double value = std::max(0.0, trim_s);  // also turns NaN into 0
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                              std::chars_format::fixed, 3);
  return std::string(buffer.data(), result.ptr);
}

void append(Args& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
}

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

int even(double n) {
  long long m = static_cast<long long>(std::trunc(n));
  // The remainder of a negative odd number is -1 in C++; adding 2 and reducing again makes it 1,
  // so -5 goes down to -6 before the minimum of 2 applies.
  m -= ((m % 2) + 2) % 2;
  return static_cast<int>(std::max(2LL, m));
}

Args gdigrab_input_args(const Area& area, int fps, bool cursor) {
  Args args{"-f", "gdigrab", "-framerate", std::to_string(fps), "-draw_mouse", draw_mouse(cursor)};
  if (area.is_window()) {
    append(args, {"-i", "title=" + area.title});
  } else {
    // These options must stand before -i, since ffmpeg applies input options to the next input
    // named.
    append(args, {"-offset_x", std::to_string(area.x), "-offset_y", std::to_string(area.y),
                  "-video_size", size_text(area), "-show_region", "0", "-i", "desktop"});
  }
  return args;
}

Args x11grab_input_args(const Area& area, int fps, bool cursor, const std::string& display,
                        std::optional<std::uint64_t> window_id) {
  Args args{"-f", "x11grab", "-framerate", std::to_string(fps), "-draw_mouse", draw_mouse(cursor)};
  if (area.is_window()) {
    if (!window_id) throw std::invalid_argument("x11grab needs the window's id");
    append(args, {"-window_id", std::to_string(*window_id), "-i", display});
  } else {
    // The offset is part of the input name: display ":0" with x 100 and y 50 gives ":0+100,50".
    append(args, {"-video_size", size_text(area), "-i",
                  display + "+" + std::to_string(area.x) + "," + std::to_string(area.y)});
  }
  return args;
}

Args video_input_args(const Area& area, int fps, bool cursor,
                      std::optional<std::uint64_t> window_id) {
  // gdigrab finds a window by its title, so `window_id` is ignored on this branch.
  if (platform::screen_grabber() == platform::ScreenGrabber::gdigrab)
    return gdigrab_input_args(area, fps, cursor);
  return x11grab_input_args(area, fps, cursor, platform::env_var("DISPLAY").value_or(""),
                            window_id);
}

Args capture_cmd(const std::string& ff, const Area& area, int fps, const std::string& out_mkv,
                 bool cursor, const Args& test_source, std::optional<std::uint64_t> window_id) {
  Args cmd{ff, "-hide_banner", "-loglevel", "info", "-y"};
  // With a test source the grabber is not consulted, so a window area without an id does not throw
  // here.
  Args input = test_source.empty() ? video_input_args(area, fps, cursor, window_id) : test_source;
  cmd.insert(cmd.end(), input.begin(), input.end());
  // An odd-sized window gets one more row or column: the encoder needs even sizes.
  append(cmd, {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset", "ultrafast",
               "-tune", "zerolatency", "-crf", "23", "-pix_fmt", "yuv420p", "-g",
               std::to_string(2 * fps)});
  // A capture that dies (killed, crashed, the machine lost power) leaves a file that plays up
  // to a second before: Matroska writes a cluster at least every second, and each packet
  // goes to the file at once instead of waiting in ffmpeg's output buffer.
  append(cmd, {"-flush_packets", "1", "-cluster_time_limit", "1000", out_mkv});
  return cmd;
}

// Needs at least one sound; mux_cmd returns before calling it with none. Input 0 is the video,
// hence numbering from 1. Two sounds give
// "[1:a]...[a1];[2:a]...[a2];[a1][a2]amix=inputs=2...[aout]". asetpts restarts each trimmed sound
// at time zero; otherwise its first sample would keep its old, later time. normalize=0 adds the
// sounds without lowering each one's volume.
AudioFilter audio_filter(const std::vector<AudioPart>& audios) {
  std::string graph;
  std::string labels;
  for (std::size_t i = 1; i <= audios.size(); ++i) {
    const std::string n = std::to_string(i);
    if (!graph.empty()) graph += ";";
    graph += "[" + n + ":a]atrim=start=" + trim_text(audios[i - 1].trim_s) +
             ",asetpts=PTS-STARTPTS[a" + n + "]";
    labels += "[a" + n + "]";
  }
  if (audios.size() == 1) return {graph, "[a1]"};
  graph += ";" + labels + "amix=inputs=" + std::to_string(audios.size()) +
           ":duration=longest:normalize=0[aout]";
  return {graph, "[aout]"};
}

Args mux_cmd(const std::string& ff, const std::string& video, const std::vector<AudioPart>& audios,
             const std::string& out_mp4) {
  Args cmd{ff, "-hide_banner", "-loglevel", "error", "-y", "-i", video};
  for (const AudioPart& audio : audios) append(cmd, {"-i", audio.wav});
  if (audios.empty()) {
    append(cmd, {"-c:v", "copy", "-movflags", "+faststart", out_mp4});
    return cmd;
  }
  AudioFilter filter = audio_filter(audios);
  // -shortest ends the part with whichever of video and sound ends first.
  append(cmd, {"-filter_complex", filter.graph, "-map", "0:v", "-map", filter.label, "-c:v", "copy",
               "-c:a", "aac", "-b:a", "160k", "-shortest", "-movflags", "+faststart", out_mp4});
  return cmd;
}

ListForm list_form() {
  return platform::windows_paths() ? ListForm::full_paths : ListForm::names;
}

std::string concat_list(const std::vector<std::string>& parts, ListForm form) {
  std::string text;
  for (const std::string& part : parts) {
    std::string path =
        form == ListForm::names ? platform::from_path(platform::to_path(part).filename()) : part;
    // Must come before the quote step, whose inserted backslash would otherwise become a slash
    // too. C:\it's\a.mp4 becomes file 'C:/it'\''s/a.mp4'.
    if (form == ListForm::full_paths) replace_all(path, "\\", "/");
    // The concat demuxer's quoting: close the quote, an escaped quote, open it again.
    replace_all(path, "'", "'\\''");
    text += "file '" + path + "'\r\n";
  }
  return text;
}

// The names form never writes the folder into the list. The cast to unsigned char matters where
// char is signed: bytes of non-ASCII UTF-8 letters would be negative and count as control
// characters.
bool list_can_carry(const std::string& folder, ListForm form) {
  if (form == ListForm::names) return true;
  // The list is read line by line, and a quoted text ends at a control character's line.
  return std::none_of(folder.begin(), folder.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

Command join_cmd(const std::string& ff, const std::vector<std::string>& video_parts,
                 const std::string& sound, const std::string& out_mp4, const std::string& list_file,
                 ListForm form) {
  // Binary mode keeps the CR LF endings as concat_list wrote them.
  std::ofstream file(platform::stream_path(list_file), std::ios::binary | std::ios::trunc);
  const std::string bytes = concat_list(video_parts, form);
  if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing here flushes the buffer while a failure, such as a full disk, can still be seen; the
  // destructor would hide it.
  if (file) file.close();
  if (!file)
    throw UserError(write_failure(std::error_code(errno ? errno : EIO, std::generic_category())));
  Command cmd;
  std::string list_arg = list_file;
  // The command runs in the list's folder and names the list by file name alone. `sound` and
  // `out_mp4` are passed unchanged, so relative ones would be resolved against that folder.
  if (form == ListForm::names) {
    const std::filesystem::path list_path = platform::to_path(list_file);
    cmd.working_dir = platform::from_path(list_path.parent_path());
    list_arg = platform::from_path(list_path.filename());
  }
  // Without -safe 0 the concat demuxer refuses absolute paths and file names with unusual
  // characters.
  cmd.args = {ff,       "-hide_banner", "-loglevel", "error", "-y",    "-f",
              "concat", "-safe",        "0",         "-i",    list_arg};
  if (sound.empty()) {
    append(cmd.args, {"-map", "0:v", "-c", "copy"});
  } else {
    append(cmd.args, {"-i", sound, "-map", "0:v", "-map", "1:a", "-c", "copy"});
  }
  append(cmd.args, {"-movflags", "+faststart", out_mp4});
  return cmd;
}

// A trim of 0.5 s with a skip of 48000 gives 24000 + 48000 = 72000. A negative skip adds nothing
// here; part_sound_cmd turns it into leading silence.
std::int64_t first_sound_sample(const AudioPart& audio, std::int64_t skip_samples) {
  return std::llround(std::max(0.0, audio.trim_s) * SOUND_RATE) +
         std::max<std::int64_t>(0, skip_samples);
}

Args part_sound_cmd(const std::string& ff, const std::vector<AudioPart>& audios,
                    std::int64_t skip_samples, std::int64_t length_samples,
                    const std::string& out_aac) {
  Args cmd{ff, "-hide_banner", "-loglevel", "error", "-y"};
  std::string graph;
  std::string sound;
  if (audios.empty()) {
    append(cmd, {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"});
    sound = "[0:a]";
  } else {
    std::string labels;
    for (std::size_t i = 0; i < audios.size(); ++i) {
      append(cmd, {"-i", audios[i].wav});
      // There is no video input in this command, so the sounds are numbered from 0.
      const std::string n = std::to_string(i);
      const std::int64_t start = first_sound_sample(audios[i], skip_samples);
      graph += "[" + n + ":a]atrim=start_sample=" + std::to_string(start) +
               ",asetpts=PTS-STARTPTS[s" + n + "];";
      labels += "[s" + n + "]";
    }
    if (audios.size() == 1) {
      sound = labels;
    } else {
      graph += labels + "amix=inputs=" + std::to_string(audios.size()) +
               ":duration=longest:normalize=0[mix];";
      sound = "[mix]";
    }
    // A negative skip: the sound begins that much later, after silence.
    if (skip_samples < 0) sound += "adelay=delays=" + std::to_string(-skip_samples) + "S:all=1,";
    // Sound that ended before the video (a source that died) goes on as silence.
    sound += "apad,";
  }
  // apad and anullsrc are endless, so this cut is what ends the output. It comes after the delay
  // and the padding, so `length_samples` includes both. One file trimmed by 0.5 s, with no skip
  // and a length of 96000, ends as "[s0]apad,atrim=end_sample=96000[aout]".
  graph += sound + "atrim=end_sample=" + std::to_string(std::max<std::int64_t>(0, length_samples)) +
           "[aout]";
  append(cmd, {"-filter_complex", graph, "-map", "[aout]", "-ar", std::to_string(SOUND_RATE), "-ac",
               "2", "-c:a", "aac", "-b:a", "160k", "-f", "adts", out_aac});
  return cmd;
}

// ffmpeg reads until standard input closes, so the writer must close its end to finish the file.
// Without -ar or -ac, rate and channels follow the WAV header.
Args sound_encoder_cmd(const std::string& ff, const std::string& out_aac) {
  // WAV rather than raw samples: the Windows ffmpeg carries the WAV demuxer, not the raw one.
  return {ff,       "-hide_banner", "-loglevel", "error", "-y",   "-f", "wav",  "-i",
          "pipe:0", "-c:a",         "aac",       "-b:a",  "160k", "-f", "adts", out_aac};
}

// min() keeps smaller videos from being enlarged: at height 720, 1920x1080 becomes 1280x720, while
// 640x480 keeps its size. The single quotes stop the comma from being read as the start of another
// filter.
Args compress_cmd(const std::string& ff, const std::string& src, const std::string& out_mp4,
                  int height) {
  return {ff,          "-hide_banner", "-loglevel",
          "error",     "-y",           "-i",
          src,         "-vf",          "scale=-2:'min(" + std::to_string(height) + ",ih)'",
          "-c:v",      "libx264",      "-preset",
          "veryfast",  "-crf",         "28",
          "-pix_fmt",  "yuv420p",      "-c:a",
          "aac",       "-b:a",         "96k",
          "-movflags", "+faststart",   out_mp4};
}

}  // namespace ravik_core
