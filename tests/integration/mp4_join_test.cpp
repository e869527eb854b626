// The join done in this process, and the same join written while the files grow (as the
// recorder writes the video while recording), against ffmpeg's concat join of the same parts,
// on segments and sound made by the real ffmpeg with the recorder's own commands: every packet
// of every stream at the same time, of the same size and key flag, the same lengths, a file
// that decodes cleanly with its movie ahead of its samples (or, written while growing, after
// them once it has outgrown its room); a file it does not know is refused and ffmpeg's join
// makes the video instead. The video written while growing writes every byte once, leaves
// nothing behind when it gives up (a full disk), and never keeps a pause or a stop waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/commands.h"
#include "core/live_join.h"
#include "core/mp4_join.h"
#include "core/parts.h"
#include "core/paths.h"
#include "core/runner.h"
#include "tests/support/media.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11/bytes_written.h"
#include "tests/support/x11/small_disk.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::Part;
using ravik_core::PartInputs;
using ravik_core::Timeline;

constexpr int FPS = 30;

// A segment as the recorder captures it, from a test pattern instead of the screen;
// `other_units`: its encoder times the frames in microseconds and picks another level, as
// ffmpeg's encoder does on a busy Windows machine when it guesses another frame rate, which
// changes the segment's parameter sets.
void capture_segment(const std::string& ff, const std::string& mkv, double seconds,
                     bool other_units = false) {
  const ravik_core::Args source{"-f", "lavfi", "-i",
                                "testsrc=size=160x120:rate=30:duration=" + std::to_string(seconds)};
  ravik_core::Args cmd =
      ravik_core::capture_cmd(ff, ravik_core::Area::rect(0, 0, 160, 120), FPS, mkv, false, source);
  if (other_units) cmd.insert(cmd.end() - 1, {"-enc_time_base", "1:1000000", "-level", "3.1"});
  ravik_core::CommandResult result = ravik_core::run(cmd, 120);
  ASSERT_TRUE(result.ok) << result.error;
}

void make_tone(const std::string& wav, double seconds) {
  ravik_test::ffmpeg_ok({"-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                         "-ac", "2", wav});
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keeps the first half of an ADTS file's frames.
void cut_sound_in_half(const std::string& aac) {
  const std::string bytes = read_bytes(aac);
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at + 7 <= bytes.size();) {
    starts.push_back(at);
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    at += ((b(3) & 0x03u) << 11) | (b(4) << 3u) | (b(5) >> 5u);
  }
  ASSERT_GT(starts.size(), 4u);
  std::ofstream(aac, std::ios::binary | std::ios::trunc)
      << bytes.substr(0, starts[starts.size() / 2]);
}

// Each stream's packets, one "pts,dts,duration,size,flags" line each, in decode order.
std::map<std::string, std::vector<std::string>> packets(const std::string& video) {
  std::istringstream lines(ravik_test::ffprobe_stdout(
      {"-show_entries", "packet=stream_index,pts,dts,duration,size,flags", "-of", "csv=p=0",
       video}));
  std::map<std::string, std::vector<std::string>> streams;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t comma = line.find(',');
    streams[line.substr(0, comma)].push_back(line.substr(comma + 1));
  }
  return streams;
}

// The streams' kinds, lengths and frame counts, and the file's length.
std::string lengths(const std::string& video) {
  return ravik_test::ffprobe_stdout(
      {"-show_entries",
       "stream=index,codec_name,width,height,sample_rate,channels,start_time,duration,nb_frames:"
       "format=duration",
       "-of", "csv=p=0", video});
}

// The types of the file's top-level boxes, in order.
std::vector<std::string> top_boxes(const std::string& path) {
  const std::string bytes = read_bytes(path);
  std::vector<std::string> types;
  for (std::uint64_t at = 0; at + 8 <= bytes.size();) {
    const auto b = [&](std::uint64_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    std::uint64_t size = (std::uint64_t{b(0)} << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
    if (size == 1) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | b(static_cast<std::uint64_t>(i));
    }
    types.push_back(bytes.substr(at + 4, 4));
    if (size < 8) break;
    at += size;
  }
  return types;
}

// What ffmpeg says while decoding the whole file (nothing: it decodes cleanly).
std::string decode_errors(const std::string& ff, const std::string& video) {
  ravik_core::CommandResult result =
      ravik_core::run({ff, "-v", "error", "-i", video, "-f", "null", "-"}, 120);
  return result.ok ? "" : result.error;
}

// Appends `from`'s bytes from `at` on to `to`, `count` of them at most; gives how many.
std::size_t grow(const std::string& from, const std::string& to, std::size_t at,
                 std::size_t count) {
  const std::string bytes = read_bytes(from).substr(at, count);
  std::ofstream(to, std::ios::binary | std::ios::app) << bytes;
  return bytes.size();
}

// Bytes this process has handed to the system to write so far (every thread's).
std::uint64_t bytes_written() {
  const std::optional<std::uint64_t> written = ravik_test::bytes_written();
  if (!written) ADD_FAILURE() << "/proc/self/io tells no bytes written";
  return written.value_or(0);
}

struct Grown {
  std::optional<std::string> refused;  // why complete() gave no video
  std::uint64_t written = 0;           // bytes the live join wrote
};

// Writes the parts' files again piece by piece into `files`, cut anywhere, while a LiveJoin in
// `live` with `room` kept for the movie reads them after each piece, as the capture and the
// encoder write them while recording; gives what its complete() says about `out`, and the
// bytes it wrote. `before_complete` runs just before complete() (its writes not counted).
Grown join_while_growing(std::vector<Part> parts, const fs::path& files, const fs::path& live,
                         std::uint64_t room, const std::string& out,
                         const std::function<void()>& before_complete = {}) {
  constexpr int PIECES = 7;
  fs::create_directories(files);
  fs::create_directories(live);
  std::uint64_t own = 0;
  const std::uint64_t before = bytes_written();
  ravik_core::LiveJoin join(live.string(), room);
  for (Part& part : parts) {
    const std::string video = part.recorded;
    const std::string sound = part.sound;
    part.recorded = (files / fs::path(video).filename()).string();
    if (!sound.empty()) part.sound = (files / fs::path(sound).filename()).string();
    join.add_segment(part.recorded, part.sound);
    const std::size_t video_piece = fs::file_size(video) / PIECES + 1;
    const std::size_t sound_piece = sound.empty() ? 0 : fs::file_size(sound) / PIECES + 1;
    for (int i = 0; i < PIECES; ++i) {
      own += grow(video, part.recorded, video_piece * i, video_piece);
      if (!sound.empty()) own += grow(sound, part.sound, sound_piece * i, sound_piece);
      join.read_now();
    }
    join.video_closed(part.recorded);
    if (!sound.empty()) join.sound_closed(part.sound);
  }
  if (before_complete) {
    const std::uint64_t hook = bytes_written();
    before_complete();
    own += bytes_written() - hook;
  }
  Grown grown;
  grown.refused = join.complete(parts, out);
  grown.written = bytes_written() - before - own;
  return grown;
}

class Mp4Join : public ::testing::Test {
 protected:
  void SetUp() override {
    ff_ = ravik_core::ffmpeg_path();
    ASSERT_FALSE(ff_.empty()) << "ffmpeg is not installed";
  }

  // Captures segments of these lengths, with a tone of `sound_s` each (0: none), and makes
  // their parts one after another as finishing does.
  std::vector<Part> make_parts(const std::vector<double>& seconds,
                               const std::vector<double>& sound_s, bool with_sound,
                               std::size_t other_units_segment = 0) {
    std::vector<Part> parts;
    Timeline timeline;
    for (std::size_t i = 1; i <= seconds.size(); ++i) {
      const std::string n = std::to_string(i);
      PartInputs in{i, temp_.file("v" + n + ".mkv"), {}, with_sound};
      capture_segment(ff_, in.video, seconds[i - 1], i == other_units_segment);
      if (sound_s[i - 1] > 0) {
        make_tone(temp_.file("s" + n + ".wav"), sound_s[i - 1]);
        // The sound began before the picture, as a sound recorder started first does.
        in.audios.push_back({temp_.file("s" + n + ".wav"), 0.2});
      }
      Part part = ravik_core::make_part(ff_, folder(), in, timeline);
      EXPECT_TRUE(part.made && part.warnings.empty()) << "part " << n;
      timeline = part.after;
      parts.push_back(part);
    }
    return parts;
  }

  std::string folder() const { return temp_.path().string(); }

  std::string ff_;
  ravik_test::TempFolder temp_;
};

struct JoinCase {
  const char* name;
  std::vector<double> seconds;  // each segment's picture
  std::vector<double> sound_s;  // each segment's tone; 0: no sound file
  bool with_sound;              // a sound source was on
  bool last_sound_cut;          // the last part's sound file holds half its frames
  bool last_as_recorded;        // the last part's picture stays in its segment's file
  std::size_t other_units = 0;  // this segment (from 1) is timed in other units
};

class JoinLikeFfmpeg : public Mp4Join, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(JoinLikeFfmpeg, GivesFfmpegsPacketsAndLengths) {
  const JoinCase& c = GetParam();
  std::vector<Part> parts = make_parts(c.seconds, c.sound_s, c.with_sound, c.other_units);
  ASSERT_FALSE(HasFailure());
  if (c.last_sound_cut) cut_sound_in_half(parts.back().sound);
  if (c.last_as_recorded) {
    parts.back().video = parts.back().recorded;
    parts.back().as_recorded = true;
  }
  const std::string ours = temp_.file("ours.mp4");
  const std::string theirs = temp_.file("theirs.mp4");
  std::optional<std::string> refused = ravik_core::join_in_process(parts, ours);
  ASSERT_FALSE(refused) << *refused;
  std::optional<std::string> failed = ravik_core::join_by_ffmpeg(ff_, folder(), parts, theirs);
  ASSERT_FALSE(failed) << *failed;
  const auto expected = packets(theirs);
  // The video written while the files grow: with the movie in the room kept for it, ahead of
  // the samples, and with a room the movie outgrows, after them.
  struct Room {
    const char* name;
    std::uint64_t bytes;
    std::vector<std::string> boxes;
  };
  const Room kept{"kept", ravik_core::LiveJoin::FIRST_ROOM, {"ftyp", "moov", "free", "mdat"}};
  const Room outgrown{"outgrown", 8, {"ftyp", "free", "mdat", "moov"}};
  std::vector<std::pair<std::string, std::vector<std::string>>> videos{
      {ours, {"ftyp", "moov", "mdat"}}};
  for (const Room& room : {kept, outgrown}) {
    SCOPED_TRACE(room.name);
    const std::string grown = temp_.file(std::string("grown_") + room.name + ".mp4");
    const fs::path live = temp_.path() / (std::string("live_") + room.name);
    const Grown result = join_while_growing(
        parts, temp_.path() / (std::string("files_") + room.name), live, room.bytes, grown);
    // The growing file became the video, or went when it could not become one.
    EXPECT_TRUE(fs::is_empty(live));
    if (c.last_sound_cut) {
      // A sound file that is not what its part said it made is no sound to trust.
      ASSERT_TRUE(result.refused);
      EXPECT_NE(result.refused->find("not the sound read"), std::string::npos) << *result.refused;
      EXPECT_FALSE(fs::exists(grown));
      continue;
    }
    ASSERT_FALSE(result.refused) << *result.refused;
    // Every byte once, but for the room, into which the movie goes, the samples' box's
    // header, which takes their size at the end, and the journal: the formats, then a few
    // bytes a chunk and a sample.
    std::size_t samples = 0;
    for (const auto& [stream, lines] : packets(grown)) samples += lines.size();
    const std::uint64_t journal = 1024 + 40 * samples;
    EXPECT_LE(result.written, fs::file_size(grown) + room.bytes + 16 + journal);
    videos.emplace_back(grown, room.boxes);
  }

  for (const auto& [video, boxes] : videos) {
    SCOPED_TRACE(video);
    const auto got = packets(video);
    ASSERT_EQ(got.size(), expected.size()) << "streams";
    for (const auto& [stream, list] : expected) {
      ASSERT_TRUE(got.count(stream)) << "stream " << stream;
      EXPECT_EQ(got.at(stream), list) << "stream " << stream;
    }
    EXPECT_EQ(lengths(video), lengths(theirs));
    EXPECT_EQ(decode_errors(ff_, video), "");
    EXPECT_EQ(top_boxes(video), boxes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JoinLikeFfmpeg,
    ::testing::Values(
        JoinCase{"one_part_with_sound", {2.0}, {2.3}, true, false, false},
        JoinCase{"several_parts_with_sound", {1.0, 1.3, 0.7}, {1.3, 1.6, 1.0}, true, false, false},
        JoinCase{"parts_without_sound", {1.0, 1.5}, {0, 0}, false, false, false},
        JoinCase{
            "a_part_with_silence_among_sound", {1.0, 1.0, 1.0}, {1.2, 0, 1.2}, true, false, false},
        JoinCase{"a_part_whose_sound_is_shorter", {1.2, 1.6}, {1.4, 1.8}, true, true, false},
        // The last part kept as recorded (Matroska) after MP4 parts: ffmpeg's concat join
        // reads every file in the first one's time units, and once put the last part's
        // frames a tick apart at the end.
        JoinCase{"the_last_part_as_recorded", {1.0, 1.4}, {1.2, 1.6}, true, false, true},
        JoinCase{"a_segment_timed_in_other_units",
                 {1.0, 1.2, 0.8},
                 {1.2, 1.4, 1.0},
                 true,
                 false,
                 false,
                 2},
        JoinCase{"the_last_part_as_recorded_timed_in_other_units",
                 {1.0, 1.4},
                 {1.2, 1.6},
                 true,
                 false,
                 true,
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A pause, a resume or a stop only leaves the live join a note: none waits while it reads or
// writes, however long the disk takes. Here its file is a pipe that nobody empties until the
// end, so that its writing stands still in the middle of a step.
TEST_F(Mp4Join, ThePausesAndStopsNeverWaitOnTheLiveJoinsDisk) {
  // More than a pipe holds.
  const std::vector<Part> parts = make_parts({6.0}, {6.3}, true);
  ASSERT_FALSE(HasFailure());
  const fs::path live = temp_.path() / "live";
  fs::create_directories(live);
  const std::string pipe = (live / "f1.mp4").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  // The live join opens its file for writing, which waits for a reader.
  std::future<int> opened =
      std::async(std::launch::async, [&] { return ::open(pipe.c_str(), O_RDONLY); });
  ravik_core::LiveJoin join(live.string(), 8);
  const int reader = opened.get();
  ASSERT_GE(reader, 0) << std::strerror(errno);
  const auto written = [&] {
    int waiting = 0;
    return ioctl(reader, FIONREAD, &waiting) == 0 && waiting > 0;
  };

  join.add_segment(parts[0].recorded, parts[0].sound);
  // Its thread reads the segment within half a second and begins to write its frames, more
  // than the pipe holds: it is stuck in that step until the pipe is emptied.
  ASSERT_TRUE(ravik_test::wait_until(written, 60)) << "the live join wrote nothing";
  std::future<void> calls = std::async(std::launch::async, [&] {
    join.video_closed(parts[0].recorded);
    join.sound_closed(parts[0].sound);
    join.add_segment(temp_.file("v2.mkv"), "");
    join.video_closed(temp_.file("v2.mkv"));
  });
  // Generous for a busy machine: the calls take microseconds; waiting on the disk, forever.
  EXPECT_EQ(calls.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "a note waited while the live join was writing";

  std::thread drain([&] {
    char block[4096];
    while (::read(reader, block, sizeof block) > 0) {
    }
  });
  calls.wait();
  // A pipe is no file to finish: the video is refused, and the pipe goes with the growing file.
  EXPECT_TRUE(join.complete(parts, temp_.file("video.mp4")));
  drain.join();
  ::close(reader);
  EXPECT_FALSE(fs::exists(fs::symlink_status(pipe)));
}

// A segment taken back (its capture could not start after a resume) is left out when the live
// join has read none of its frames; once it has written some, the video is refused, since
// they cannot be taken out of the growing file again. Either way its files may go at once.
TEST_F(Mp4Join, ASegmentTakenBackIsLeftOutUntilItsFramesAreWritten) {
  const std::vector<Part> parts = make_parts({1.0, 1.0}, {1.3, 1.3}, true);
  ASSERT_FALSE(HasFailure());
  for (const bool read_first : {false, true}) {
    SCOPED_TRACE(read_first ? "after its frames were written" : "before");
    const fs::path live = temp_.path() / (read_first ? "live_read" : "live");
    fs::create_directories(live);
    const std::string video = temp_.file(read_first ? "video_read.mp4" : "video.mp4");
    ravik_core::LiveJoin join(live.string());
    join.add_segment(parts[0].recorded, parts[0].sound);
    join.video_closed(parts[0].recorded);
    join.sound_closed(parts[0].sound);
    join.add_segment(parts[1].recorded, parts[1].sound);
    if (read_first) join.read_now();
    join.drop_segment(parts[1].recorded);
    const std::optional<std::string> refused = join.complete({parts[0]}, video);
    EXPECT_TRUE(fs::is_empty(live));
    if (read_first) {
      ASSERT_TRUE(refused);
      EXPECT_NE(refused->find("taken back"), std::string::npos) << *refused;
      EXPECT_FALSE(fs::exists(video));
      continue;
    }
    ASSERT_FALSE(refused) << *refused;
    EXPECT_EQ(decode_errors(ff_, video), "");
    EXPECT_EQ(packets(video).size(), 2u) << "picture and sound";
  }
}

// A disk that fills, while recording or at the finish: the live join gives up the video (the
// parts are joined instead) and frees all it took on the disk, for the capture and that join.
// Mounting the small disk needs root, which CI has; elsewhere this is skipped.
struct FullDiskCase {
  const char* name;
  bool fills_at_the_finish;  // else the disk is too small for the video
};

class FullDisk : public Mp4Join, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, FreesEveryFileOfTheLiveJoin) {
  const FullDiskCase& c = GetParam();
  // Long enough for a movie that takes more than the room kept for it.
  const std::vector<Part> parts = make_parts({4.0, 4.0}, {4.3, 4.3}, true);
  ASSERT_FALSE(HasFailure());
  std::uint64_t recorded = 0;
  for (const Part& part : parts)
    recorded += fs::file_size(part.recorded) + fs::file_size(part.sound);
  const std::string disk_folder = temp_.file("disk");
  // A disk for half the video, or for all of it with room to spare.
  ravik_test::SmallDisk disk(disk_folder,
                             (c.fills_at_the_finish ? recorded * 2 : recorded / 2) / 1024);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
  const fs::path live = fs::path(disk_folder) / "live";
  const std::string video = temp_.file("video.mp4");

  // With little room kept for the movie, as when the recording has outgrown it.
  const Grown result = join_while_growing(parts, temp_.path() / "files", live, 8, video, [&] {
    if (c.fills_at_the_finish) disk.fill();
  });
  ASSERT_TRUE(result.refused) << "the video was made on a full disk";
  EXPECT_FALSE(fs::exists(video));
  EXPECT_TRUE(fs::is_empty(live)) << "the growing file holds its room";
  if (c.fills_at_the_finish) fs::remove(fs::path(disk_folder) / "fill");
  EXPECT_LT(disk.used(), 64u * 1024) << "the disk is not free again";
}

INSTANTIATE_TEST_SUITE_P(Table, FullDisk,
                         ::testing::Values(FullDiskCase{"while_recording", false},
                                           FullDiskCase{"at_the_finish", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Segments the join in this process does not know: it says why, leaves no file, and
// finishing's join gives the video through ffmpeg.
struct RefusalCase {
  const char* name;
  std::vector<std::string> encoder;  // how the segment's picture is encoded
  bool cut_short;                    // the segment's file is cut after its part was made
  const char* reason;                // part of the refusal's words
};

class Refusals : public Mp4Join, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, FallBackToFfmpeg) {
  const RefusalCase& c = GetParam();
  const std::string mkv = temp_.file("v1.mkv");
  std::vector<std::string> args{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=2"};
  args.insert(args.end(), c.encoder.begin(), c.encoder.end());
  args.insert(args.end(), {"-pix_fmt", "yuv420p", mkv});
  ravik_test::ffmpeg_ok(args);
  make_tone(temp_.file("s1.wav"), 2.2);
  Part part = ravik_core::make_part(ff_, folder(), {1, mkv, {{temp_.file("s1.wav"), 0.2}}, true},
                                    Timeline{});
  ASSERT_TRUE(part.made);
  if (c.cut_short) fs::resize_file(mkv, fs::file_size(mkv) * 2 / 3);

  const std::string ours = temp_.file("ours.mp4");
  std::optional<std::string> refused = ravik_core::join_in_process({part}, ours);
  ASSERT_TRUE(refused) << "joined a file it does not know";
  EXPECT_NE(refused->find(c.reason), std::string::npos) << *refused;
  EXPECT_FALSE(fs::exists(ours)) << "a half-written video was left";

  const std::string video = temp_.file("video.mp4");
  std::optional<std::string> failed = ravik_core::join_parts(ff_, folder(), {part}, video);
  ASSERT_FALSE(failed) << *failed;
  EXPECT_EQ(decode_errors(ff_, video), "");
  EXPECT_EQ(packets(video).size(), 2u) << "picture and sound";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(
        RefusalCase{"another_codec", {"-c:v", "mpeg4"}, false, "not H.264"},
        RefusalCase{
            "b_frames", {"-c:v", "libx264", "-preset", "medium", "-bf", "2"}, false, "B-frames"},
        RefusalCase{"a_broken_file", {"-c:v", "libx264", "-preset", "ultrafast"}, true, "past"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
