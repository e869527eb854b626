// A stand-in for ffmpeg that runs the real one, but first waits while a test holds that kind of
// run: a screen capture (as an antivirus scanning ffmpeg.exe makes its start slow on Windows)
// or any other run (finishing). Put its folder first on the search path of the program.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folders.h"
#include "tests/support/wait_until.h"

namespace ravik_test {

class HeldFfmpeg {
 public:
  enum class Run { capture, other };

  // Writes `bin`/ffmpeg; its marks live in `marks`. A held run waits at most a minute.
  HeldFfmpeg(const std::filesystem::path& bin, std::filesystem::path marks)
      : marks_(std::move(marks)) {
    const std::string real = platform::find_program("ffmpeg");
    const std::filesystem::path standin = bin / "ffmpeg";
    const std::string at = marks_.string();
    std::ofstream(standin) << "#!/bin/sh\n"
                           << "case \"$*\" in *x11grab*) run=capture ;; *) run=other ;; esac\n"
                           << "if [ -e '" << at << "'/hold-$run ]; then\n"
                           << "  touch '" << at << "'/held-$run\n"
                           << "  n=0\n"
                           << "  while [ -e '" << at << "'/hold-$run ] && [ $n -lt 1200 ]; do\n"
                           << "    sleep 0.05; n=$((n + 1))\n"
                           << "  done\n"
                           << "fi\n"
                           << "exec '" << real << "' \"$@\"\n";
    std::filesystem::permissions(standin, std::filesystem::perms::owner_all);
  }

  void hold(Run run) const { std::ofstream(mark("hold-", run)); }
  void release(Run run) const { std::filesystem::remove(mark("hold-", run)); }
  // Whether a run of that kind is (or was) held.
  bool held(Run run) const { return std::filesystem::exists(mark("held-", run)); }
  bool wait_held(Run run, double timeout_s = 60) const {
    return wait_until([&] { return held(run); }, timeout_s);
  }

 private:
  std::filesystem::path mark(const char* what, Run run) const {
    return marks_ / (std::string(what) + (run == Run::capture ? "capture" : "other"));
  }
  std::filesystem::path marks_;
};

}  // namespace ravik_test
