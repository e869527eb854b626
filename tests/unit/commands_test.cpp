/*
 * Checks the ffmpeg argument lists for capturing, muxing, joining and compressing, and the list
 * file that the join reads; no ffmpeg is started. The input builders are tested first, then the
 * commands that place such input between fixed options. Several tests look at single positions
 * instead of the whole list. In the commands, positions 0 to 4 hold the program and its common
 * options, so inputs begin at 5, and a new leading option would shift these positions. Of the
 * builders here, join_cmd also writes to disk, so its tests work in a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/commands.h"
#include "core/error.h"
#include "tests/support/temp_folder.h"

using namespace ravik_core;

namespace {

struct EvenCase {
  double n;
  int even;
};

class Even : public testing::TestWithParam<EvenCase> {};

TEST_P(Even, Table) {
  EXPECT_EQ(even(GetParam().n), GetParam().even);
}

// The result is an even whole number of at least 2, as yuv420p video needs even sides. A fraction
// is cut off before the step down to even: 1919.6 becomes 1919 and then 1918, where rounding first
// would give 1920. Zero and negative sizes end at 2 as well.
INSTANTIATE_TEST_SUITE_P(Table, Even,
                         testing::Values(EvenCase{1921, 1920}, EvenCase{3, 2}, EvenCase{2, 2},
                                         EvenCase{1, 2}, EvenCase{0, 2}, EvenCase{-5, 2},
                                         EvenCase{1919.6, 1918}, EvenCase{1366, 1366},
                                         EvenCase{767, 766}));

// Only the size is made even, 1365x767 to 1364x766. The offset stays as given, and may be negative
// for a monitor to the left of the primary one.
TEST(GdigrabInput, Rectangle) {
  EXPECT_EQ(
      gdigrab_input_args(Area::rect(-1366, 0, 1365, 767), 30, true),
      (Args{"-f", "gdigrab", "-framerate", "30", "-draw_mouse", "1", "-offset_x", "-1366",
            "-offset_y", "0", "-video_size", "1364x766", "-show_region", "0", "-i", "desktop"}));
}

// The title goes in raw, quotes and backslash included, because the list holds separate arguments.
// Quoting here as well would change the title that gdigrab looks for.
TEST(GdigrabInput, WindowTitlePassesUnchangedAsOneArgument) {
  const std::string title = R"(Sənəd "1" \ — Not)";
  EXPECT_EQ(
      gdigrab_input_args(Area::window(title), 60, false),
      (Args{"-f", "gdigrab", "-framerate", "60", "-draw_mouse", "0", "-i", "title=" + title}));
}

// The kind of the area decides, not whether a title is filled in. Position 11 is the value after
// -video_size, behind five option pairs.
TEST(GdigrabInput, ARectangleIgnoresATitle) {
  Area area{Area::Kind::rect, 10, 20, 640, 480, "ignored"};
  Args args = gdigrab_input_args(area, 30);
  EXPECT_EQ(args.back(), "desktop");
  EXPECT_EQ(args[11], "640x480");
}

// The offset is part of the input name here, display first and then +x,y, instead of separate
// offset options.
TEST(X11grabInput, Rectangle) {
  EXPECT_EQ(x11grab_input_args(Area::rect(1920, 0, 1365, 767), 30, true, ":90"),
            (Args{"-f", "x11grab", "-framerate", "30", "-draw_mouse", "1", "-video_size",
                  "1364x766", "-i", ":90+1920,0"}));
}

// The window is chosen by its id, written in decimal: 0x1a00007 is 27262983. The title does not
// appear in the arguments.
TEST(X11grabInput, WindowById) {
  EXPECT_EQ(x11grab_input_args(Area::window("Sənəd — Not"), 60, false, ":0", 0x1a00007),
            (Args{"-f", "x11grab", "-framerate", "60", "-draw_mouse", "0", "-window_id", "27262983",
                  "-i", ":0"}));
  // Without an id there is no window to name, so the call throws instead of falling back to the
  // whole display.
  EXPECT_THROW(x11grab_input_args(Area::window("x"), 30, true, ":0"), std::invalid_argument);
}

// The key frame distance -g is twice the frame rate, 120 at 60 frames a second, which puts a key
// frame at least every two seconds. The pad filter rounds odd sides up, 641 to 642, for input
// whose size was not made even beforehand, such as a window.
TEST(CaptureCmd, ScreenInputThenEncoder) {
  Args cmd = capture_cmd("ff", Area::rect(0, 0, 1920, 1080), 60, "v1.mkv");
  Args head{"ff", "-hide_banner", "-loglevel", "info", "-y"};
  Args tail{"-vf",
            "pad=ceil(iw/2)*2:ceil(ih/2)*2",
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-tune",
            "zerolatency",
            "-crf",
            "23",
            "-pix_fmt",
            "yuv420p",
            "-g",
            "120",
            "-flush_packets",
            "1",
            "-cluster_time_limit",
            "1000",
            "v1.mkv"};
  // The middle part is taken from video_input_args, so this test fixes its place between the other
  // options and leaves its content to the input tests.
  Args input = video_input_args(Area::rect(0, 0, 1920, 1080), 60, true);
  Args expected = head;
  expected.insert(expected.end(), input.begin(), input.end());
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(cmd, expected);
}

// The source fills positions 5 to 8, where the screen input would stand. Counted from the end, -g
// is seventh and its value sixth, here 2 * 30 = 60.
TEST(CaptureCmd, TestSourceReplacesTheScreenAndEmptyCountsAsNone) {
  Args source{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30"};
  Args cmd = capture_cmd("ff", Area::window("x"), 30, "out.mkv", false, source);
  EXPECT_EQ(Args(cmd.begin() + 5, cmd.begin() + 9), source);
  EXPECT_EQ(cmd[cmd.size() - 7], "-g");
  EXPECT_EQ(cmd[cmd.size() - 6], "60");

  // An empty source list must not leave the command without an input: the screen input comes back
  // at position 5.
  Args screen = capture_cmd("ff", Area::rect(0, 0, 100, 100), 30, "out.mkv", false, {});
  Args input = video_input_args(Area::rect(0, 0, 100, 100), 30, false);
  EXPECT_EQ(Args(screen.begin() + 5, screen.begin() + 5 + static_cast<long>(input.size())), input);
}

// With a single input and no filter there is nothing to map, so neither -map nor -shortest nor an
// audio codec appears.
TEST(MuxCmd, WithoutSoundTheVideoIsCopied) {
  EXPECT_EQ(mux_cmd("ff", "v1.mkv", {}, "p1.mp4"),
            (Args{"ff", "-hide_banner", "-loglevel", "error", "-y", "-i", "v1.mkv", "-c:v", "copy",
                  "-movflags", "+faststart", "p1.mp4"}));
}

// Input 0 is the video, so the first sound is [1:a]. Its trimmed output [a1] is mapped directly,
// and asetpts restarts its time at zero, since atrim alone keeps the old timestamps. The video is
// copied while the sound is encoded, and -shortest ends the file with the shorter of the two.
TEST(MuxCmd, OneSoundPartHasNoMix) {
  EXPECT_EQ(mux_cmd("ff", "v1.mkv", {{"s1.wav", 1.23456}}, "p1.mp4"),
            (Args{"ff",
                  "-hide_banner",
                  "-loglevel",
                  "error",
                  "-y",
                  "-i",
                  "v1.mkv",
                  "-i",
                  "s1.wav",
                  "-filter_complex",
                  "[1:a]atrim=start=1.235,asetpts=PTS-STARTPTS[a1]",
                  "-map",
                  "0:v",
                  "-map",
                  "[a1]",
                  "-c:v",
                  "copy",
                  "-c:a",
                  "aac",
                  "-b:a",
                  "160k",
                  "-shortest",
                  "-movflags",
                  "+faststart",
                  "p1.mp4"}));
}

// Sound inputs are numbered from 1 in their given order, and their labels follow that number. A
// negative trim counts as zero. With normalize=0 amix adds the sounds at their own level instead
// of turning each one down.
TEST(MuxCmd, TwoSoundPartsAreTrimmedAndMixed) {
  Args cmd = mux_cmd("ff", "v 1.mkv", {{"s1.wav", 0.4567}, {"m1.wav", -0.2}}, "p1.mp4");
  EXPECT_EQ(Args(cmd.begin() + 5, cmd.begin() + 11),
            (Args{"-i", "v 1.mkv", "-i", "s1.wav", "-i", "m1.wav"}));
  EXPECT_EQ(cmd[11], "-filter_complex");
  EXPECT_EQ(cmd[12],
            "[1:a]atrim=start=0.457,asetpts=PTS-STARTPTS[a1];"
            "[2:a]atrim=start=0.000,asetpts=PTS-STARTPTS[a2];"
            "[a1][a2]amix=inputs=2:duration=longest:normalize=0[aout]");
  EXPECT_EQ(cmd[16], "[aout]");
}

struct TrimCase {
  double trim_s;
  const char* text;
};

class MuxTrim : public testing::TestWithParam<TrimCase> {};

TEST_P(MuxTrim, ThreeDecimalsNeverNegative) {
  EXPECT_EQ(audio_filter({{"a.wav", GetParam().trim_s}}).graph,
            std::string("[1:a]atrim=start=") + GetParam().text + ",asetpts=PTS-STARTPTS[a1]");
}

// Trims are rounded to milliseconds, so 0.4567 gives 0.457 and 0.0004 gives 0.000. The -0.0 row
// guards the sign: printed as it is, negative zero would read -0.000.
INSTANTIATE_TEST_SUITE_P(Table, MuxTrim,
                         testing::Values(TrimCase{1.23456, "1.235"}, TrimCase{0, "0.000"},
                                         TrimCase{-0.2, "0.000"}, TrimCase{-0.0, "0.000"},
                                         TrimCase{0.0004, "0.000"}, TrimCase{12.5, "12.500"},
                                         TrimCase{0.4567, "0.457"}));

// Inside single quotes ffmpeg knows no escape, so a quote in a name closes the string, adds \' and
// opens it again: Ali's becomes Ali'\''s. Backslashes turn into forward slashes, and each line
// ends in \r\n.
TEST(ConcatList, WindowsPathsWithBackslashesAndQuotes) {
  EXPECT_EQ(concat_list({R"(C:\Users\user\Videos\Tarvelo\.yazilir_120501123456\p1.mp4)",
                         R"(D:\Ali's\p1.mp4)", R"(E:\Sənəd videolar\p2.mp4)"},
                        ListForm::full_paths),
            "file 'C:/Users/user/Videos/Tarvelo/.yazilir_120501123456/p1.mp4'\r\n"
            "file 'D:/Ali'\\''s/p1.mp4'\r\n"
            "file 'E:/Sənəd videolar/p2.mp4'\r\n");
}

// Linux folder names may hold anything but "/": only the parts' own names go into the list.
TEST(ConcatList, LinuxPartsByNameWhateverTheFolderHolds) {
  EXPECT_EQ(concat_list({"/home/a\\b/x\ny/.yazilir_120501123456/p1.mp4", "/q?#'/p2.mp4"},
                        ListForm::names),
            "file 'p1.mp4'\r\nfile 'p2.mp4'\r\n");
}

struct CarryCase {
  const char* name;
  std::string folder;
  ListForm form;
  bool carried;
};

class ListCarries : public testing::TestWithParam<CarryCase> {};

TEST_P(ListCarries, OnlyWhatALineCanHold) {
  EXPECT_EQ(list_can_carry(GetParam().folder, GetParam().form), GetParam().carried);
}

// A line break would split an entry of the list, so full paths with control characters such as \n,
// \r or \t are refused, while quotes and non-ASCII letters pass. In the names form the folder is
// not written to the list, so the same characters do no harm there.
INSTANTIATE_TEST_SUITE_P(
    Table, ListCarries,
    testing::Values(CarryCase{"windows_plain", R"(C:\Ali's videolar\ş)", ListForm::full_paths,
                              true},
                    CarryCase{"windows_line_break", "C:\\a\nb", ListForm::full_paths, false},
                    CarryCase{"windows_carriage_return", "C:\\a\rb", ListForm::full_paths, false},
                    CarryCase{"windows_tab", "C:\\a\tb", ListForm::full_paths, false},
                    CarryCase{"linux_line_break", "/a\nb\\c", ListForm::names, true},
                    CarryCase{"linux_anything", "/a\r\x01?#'", ListForm::names, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoinCmd, WindowsListNamesFullPathsAndTheSoundIsCopied) {
  ravik_test::TempFolder folder;
  const std::string list = folder.file("list.txt");
  // The old text is longer than the new list on purpose: if the file were overwritten without
  // being cut, its tail would remain and the comparison below would fail.
  ravik_test::write_file(list,
                         "old content that is longer than the new one\r\n\r\n\r\n\r\n\r\n\r\n");
  Command cmd =
      join_cmd("ff", {"a\\p1.mp4", "b'c/p2.mp4"}, "s.aac", "out.mp4", list, ListForm::full_paths);
  EXPECT_EQ(ravik_test::read_file(list), "file 'a/p1.mp4'\r\nfile 'b'\\''c/p2.mp4'\r\n");
  // Full paths do not depend on the current folder, so no working folder is asked for.
  EXPECT_EQ(cmd.working_dir, "");
  EXPECT_EQ(cmd.args, (Args{"ff",     "-hide_banner", "-loglevel",  "error",  "-y",  "-f",
                            "concat", "-safe",        "0",          "-i",     list,  "-i",
                            "s.aac",  "-map",         "0:v",        "-map",   "1:a", "-c",
                            "copy",   "-movflags",    "+faststart", "out.mp4"}));
}

// The list is named without its folder and the command carries that folder as working_dir, so
// whoever runs it must apply both together. Without sound there is no second input and only the
// video is mapped.
TEST(JoinCmd, LinuxRunsInTheListsFolderWithoutSound) {
  ravik_test::TempFolder folder;
  const std::string list = folder.file("list.txt");
  Command cmd = join_cmd("ff", {folder.file("p1.mp4")}, "", "out.mp4", list, ListForm::names);
  EXPECT_EQ(ravik_test::read_file(list), "file 'p1.mp4'\r\n");
  EXPECT_EQ(std::filesystem::path(cmd.working_dir),
            std::filesystem::path(folder.file("")).parent_path());
  EXPECT_EQ(cmd.args, (Args{"ff", "-hide_banner", "-loglevel", "error", "-y", "-f", "concat",
                            "-safe", "0", "-i", "list.txt", "-map", "0:v", "-c", "copy",
                            "-movflags", "+faststart", "out.mp4"}));
}

// The missing parent folder is not created; the failure arrives as a UserError before any command
// is returned.
TEST(JoinCmd, UnwritableListFileFails) {
  ravik_test::TempFolder folder;
  EXPECT_THROW(join_cmd("ff", {"p1.mp4"}, "", "out.mp4", folder.file("missing/list.txt")),
               ravik_core::UserError);
}

// Trim and skip are added up in samples at 48000 a second: 0.5 s is 24000, plus 1024 gives 25024.
// The trim of -0.2 is raised to zero before the skip is added, which leaves 1024. apad supplies
// silence without end, so the atrim after it is what stops the output, at exactly 47104 samples.
TEST(PartSoundCmd, TrimsSkipsMixesAndFillsToTheLength) {
  Args cmd = part_sound_cmd("ff", {{"s.wav", 0.5}, {"m.wav", -0.2}}, 1024, 47104, "a1.aac");
  EXPECT_EQ(cmd, (Args{"ff",
                       "-hide_banner",
                       "-loglevel",
                       "error",
                       "-y",
                       "-i",
                       "s.wav",
                       "-i",
                       "m.wav",
                       "-filter_complex",
                       "[0:a]atrim=start_sample=25024,asetpts=PTS-STARTPTS[s0];"
                       "[1:a]atrim=start_sample=1024,asetpts=PTS-STARTPTS[s1];"
                       "[s0][s1]amix=inputs=2:duration=longest:normalize=0[mix];"
                       "[mix]apad,atrim=end_sample=47104[aout]",
                       "-map",
                       "[aout]",
                       "-ar",
                       "48000",
                       "-ac",
                       "2",
                       "-c:a",
                       "aac",
                       "-b:a",
                       "160k",
                       "-f",
                       "adts",
                       "a1.aac"}));
}

// A skip below zero cannot be cut from the sound, so the cut starts at 0 and adelay puts 300
// samples of silence in front; the S marks samples instead of milliseconds. The total length still
// includes that silence. With no sound files a generated silent source takes the place of the
// inputs, and only the length is cut.
TEST(PartSoundCmd, NegativeSkipPutsSilenceFirstAndNoSoundFilesGiveSilence) {
  EXPECT_EQ(part_sound_cmd("ff", {{"s.wav", 0.0}}, -300, 2048, "a.aac")[8],
            "[0:a]atrim=start_sample=0,asetpts=PTS-STARTPTS[s0];"
            "[s0]adelay=delays=300S:all=1,apad,atrim=end_sample=2048[aout]");
  Args silence = part_sound_cmd("ff", {}, 1024, 2048, "a.aac");
  EXPECT_EQ(silence[6], "lavfi");
  EXPECT_EQ(silence[8], "anullsrc=r=48000:cl=stereo");
  EXPECT_EQ(silence[10], "[0:a]atrim=end_sample=2048[aout]");
}

// min(720,ih) only shrinks: 1920x1080 becomes 1280x720, while a 640x480 video keeps its size. The
// -2 derives an even width from the aspect ratio, and the inner quotes keep the comma from ending
// the filter.
TEST(CompressCmd, HeightLimitInTheScaleFilter) {
  EXPECT_EQ(compress_cmd("ff", "in put.mp4", "in put_kicik.mp4"),
            (Args{"ff",         "-hide_banner", "-loglevel",
                  "error",      "-y",           "-i",
                  "in put.mp4", "-vf",          "scale=-2:'min(720,ih)'",
                  "-c:v",       "libx264",      "-preset",
                  "veryfast",   "-crf",         "28",
                  "-pix_fmt",   "yuv420p",      "-c:a",
                  "aac",        "-b:a",         "96k",
                  "-movflags",  "+faststart",   "in put_kicik.mp4"}));
  EXPECT_EQ(compress_cmd("ff", "a.mp4", "b.mp4", 480)[8], "scale=-2:'min(480,ih)'");
}

}  // namespace
