// The real program, started for one test in the virtual desktop with a private home,
// configuration folder and output folder, and driven only from outside.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/desktop_driver.h"
#include "tests/support/held_ffmpeg.h"
#include "tests/support/settings_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"

namespace ravik_e2e {

namespace fs = std::filesystem;
using ravik_test::ChildSeen;

class ProgramRun : public ::testing::Test {
 protected:
  ProgramRun()
      : home_(dir_.path() / "home"),
        config_home_(dir_.path() / "config"),
        videos_(dir_.path() / "videolar"),
        bin_(dir_.path() / "bin"),
        opened_(dir_.path() / "opened.txt") {
    for (const fs::path& p : {home_, config_home_ / "Tarvelo", videos_, bin_})
      fs::create_directories(p);
    // The browser and file-manager hand-offs reach this stand-in instead of a real program.
    const fs::path opener = bin_ / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << opened_.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
  }

  ~ProgramRun() override {
    if (program_ && program_->running()) {
      for (const ChildSeen& c : ravik_test::children_named(program_->pid(), "ffmpeg"))
        kill(c.pid, SIGKILL);
      program_->stop(SIGKILL);
    }
  }

  // Writes the configuration file the program reads at its start: the defaults with the
  // output folder here and `changes` over them.
  void configure(const ravik_test::SettingsJson& changes) {
    ravik_test::SettingsJson c = ravik_test::settings_json();
    c["out_dir"] = videos_.string();
    for (const auto& [key, value] : changes.items()) c[key] = value;
    std::ofstream(config_home_ / "Tarvelo" / "ravik.json") << c.dump(1);
  }

  ravik_test::SettingsJson stored_config() {
    std::ifstream in(config_home_ / "Tarvelo" / "ravik.json");
    return ravik_test::SettingsJson::parse(in, nullptr, false);
  }

  // Puts the held stand-in for ffmpeg first on the program's search path.
  using Run = ravik_test::HeldFfmpeg::Run;
  void use_held_ffmpeg() { held_.emplace(bin_, dir_.path()); }
  void hold(Run run) { held_->hold(run); }
  void release(Run run) { held_->release(run); }
  bool wait_held(Run run, double timeout_s = 60) { return held_->wait_held(run, timeout_s); }

  // The recording's temporary folders left in the output folder.
  std::vector<fs::path> working_folders() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(videos_)) {
      if (e.is_directory() && e.path().filename().string().starts_with(".yazilir_"))
        found.push_back(e.path());
    }
    return found;
  }

  // Starts the program and waits for its main window.
  void start(const std::vector<std::string>& args = {}) {
    const std::string path = bin_.string() + ":" + (getenv("PATH") ? getenv("PATH") : "");
    program_ = ravik_test::start_program(
        args,
        {.home = home_.string(), .config = config_home_.string(), .runtime = dir_.path().string()},
        {{"PATH", path}});
    auto main = ravik_test::wait_for_window("^Tq_ravik$", 90, "--class");
    ASSERT_TRUE(main) << "the main window did not appear";
    main_ = *main;
  }

  int pid() const { return program_->pid(); }

  // A message box of the program (titled with its name, like the main window).
  std::optional<unsigned long> wait_for_box(double timeout_s = 60) {
    std::optional<unsigned long> box;
    ravik_test::wait_until(
        [&] {
          for (unsigned long id : ravik_test::find_windows("^Tarvelo Ravik")) {
            if (id != main_) box = id;
          }
          return box.has_value();
        },
        timeout_s);
    return box;
  }

  // The program's screen captures: its ffmpeg children that grab the screen. The sound encoder
  // that runs beside each segment's capture is none.
  std::vector<ChildSeen> ffmpeg() const {
    std::vector<ChildSeen> captures;
    for (const ChildSeen& c : ravik_test::children_named(pid(), "ffmpeg")) {
      std::ifstream cmdline("/proc/" + std::to_string(c.pid) + "/cmdline", std::ios::binary);
      const std::string args((std::istreambuf_iterator<char>(cmdline)),
                             std::istreambuf_iterator<char>());
      if (args.find("x11grab") != std::string::npos) captures.push_back(c);
    }
    return captures;
  }

  // Waits for a capture process other than `not_this`; its record.
  ChildSeen wait_for_capture(const ChildSeen& not_this = {}, double timeout_s = 60) {
    ChildSeen seen;
    bool found = ravik_test::wait_until(
        [&] {
          for (const ChildSeen& c : ffmpeg()) {
            if (!(c == not_this)) {
              seen = c;
              return true;
            }
          }
          return false;
        },
        timeout_s);
    EXPECT_TRUE(found) << "no capture process started";
    return seen;
  }

  // When a capture began taking the picture, on the boot-time clock: the moment it holds its
  // segment file open. Its process start is no measure of that, since a busy machine may take
  // seconds to load and start ffmpeg, and the program counts recorded time from the first frame.
  double wait_for_capture_writing(const ChildSeen& capture, double timeout_s = 60) {
    EXPECT_TRUE(ravik_test::wait_until(
        [&] { return ravik_test::holds_file_open(capture.pid, ".mkv"); }, timeout_s))
        << "the capture never opened its file";
    return ravik_test::boot_clock_s();
  }

  bool wait_no_capture(double timeout_s = 60) {
    return ravik_test::wait_until([&] { return ffmpeg().empty(); }, timeout_s);
  }

  // Ctrl+Shift+R as the first start: the program takes the shortcut on its own thread, so a
  // press may come before it listens; the press is repeated until the main window hides.
  void first_toggle() {
    for (int attempt = 0; attempt < 10; ++attempt) {
      ravik_test::press_keys("ctrl+shift+r");
      if (ravik_test::wait_viewable(main_, false, 3)) return;
    }
    FAIL() << "Ctrl+Shift+R did not start a recording\n" << desktop_state();
  }

  // What the desktop shows and runs, for a failure's message: the visible windows' names and
  // the processes of this session, so that a shortcut or a result that never came can be
  // traced afterwards.
  static std::string desktop_state() {
    const std::string windows =
        ravik_test::xdotool({"search", "--onlyvisible", "--name", ".", "getwindowname", "%@"});
    std::string processes;
    if (FILE* ps = popen("ps -eo pid,ppid,stat,etime,args --forest 2>&1", "r")) {
      char line[512];
      while (fgets(line, sizeof line, ps)) processes += line;
      pclose(ps);
    }
    return "visible windows:\n" + windows + "processes:\n" + processes;
  }

  // The finished videos in the output folder (small copies left out).
  std::vector<std::string> videos() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(videos_)) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && name.ends_with(".mp4") && !name.ends_with("_kicik.mp4"))
        out.push_back(e.path().string());
    }
    return out;
  }

  std::vector<std::string> opened() const {
    std::ifstream in(opened_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Saves the screen for a look afterwards when RAVIK_E2E_SHOTS names a folder.
  void shot(const std::string& name) const {
    if (const char* folder = getenv("RAVIK_E2E_SHOTS"))
      ravik_test::save_screen(std::string(folder) + "/" + name + ".png");
  }

  // Stops the recording with the shortcut and waits for the result dialog.
  unsigned long stop_and_wait_for_result() {
    ravik_test::press_keys("ctrl+shift+r");
    return wait_for_result();
  }

  // After a stop: waits for the main window and the result dialog.
  unsigned long wait_for_result() {
    EXPECT_TRUE(ravik_test::wait_viewable(main_, true, 60)) << "main window back";
    auto dialog = ravik_test::wait_for_window("^Video haz", 300);
    EXPECT_TRUE(dialog) << "no result dialog\n" << (dialog ? "" : desktop_state());
    return dialog.value_or(0);
  }

  ravik_test::TempFolder dir_;
  fs::path home_, config_home_, videos_, bin_, opened_;
  std::unique_ptr<ravik_test::TestProcess> program_;
  unsigned long main_ = 0;
  std::optional<ravik_test::HeldFfmpeg> held_;
};

// Sleeps through part of a recording: the test records this long on purpose.
inline void record_for(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The recording's temporary folders left in the output folder `out`.
inline std::vector<fs::path> temporary_folders(const fs::path& out) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.is_directory() && e.path().filename().string().starts_with(".yazilir_"))
      found.push_back(e.path());
  }
  return found;
}

// Waits until the running recording's segment file `name` holds `bytes`: frames have reached
// the disk (under load ffmpeg may take seconds before its first one).
inline bool wait_for_segment(const fs::path& out, const std::string& name, std::uintmax_t bytes) {
  return ravik_test::wait_until(
      [&] {
        for (const fs::path& folder : temporary_folders(out)) {
          std::error_code ec;
          if (fs::file_size(folder / name, ec) >= bytes && !ec) return true;
        }
        return false;
      },
      120);
}

}  // namespace ravik_e2e
