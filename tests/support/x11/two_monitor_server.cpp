/*
 * Starts Xorg with the dummy driver and splits its single 3200x1080 screen into two RandR
 * monitors, so that multi-monitor behaviour can be tested without the hardware. The constructor
 * writes the configuration, picks a display number, waits until xdpyinfo gets an answer and only
 * then runs xrandr, which needs a live server.
 */
#include "tests/support/two_monitor_server.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include "tests/support/wait_until.h"

namespace ravik_test {

namespace fs = std::filesystem;

TwoMonitorServer::TwoMonitorServer() {
  dir_ = fs::temp_directory_path() / ("ravik-xorg-" + std::to_string(getpid()));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  std::ofstream(dir_ / "xorg.conf") << R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
  EndSubSection
EndSection
)";
  // The process id spreads parallel runs over 150 to 249, and numbers with a lock file are
  // skipped: pid 1234 begins at 184.
  int number = 150 + getpid() % 100;
  while (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
  display_ = ":" + std::to_string(number);
  server_ = std::make_unique<TestProcess>(
      std::vector<std::string>{"Xorg", display_, "-config", (dir_ / "xorg.conf").string(),
                               "-logfile", (dir_ / "xorg.log").string(), "-nolisten", "tcp",
                               "-noreset", "-novtswitch", "-sharevts"},
      std::map<std::string, std::string>{}, ProcessOptions{.quiet = true});
  std::string probe = "xdpyinfo -display " + display_ + " >/dev/null 2>&1";
  if (!wait_until([&] { return std::system(probe.c_str()) == 0 || !server_->running(); }, 30) ||
      !server_->running()) {
    throw std::runtime_error("Xorg with the dummy driver did not start; see " +
                             (dir_ / "xorg.log").string());
  }
  std::string xrandr = "DISPLAY=" + display_ + " xrandr ";
  // L covers x from 0 to 1279 and R from 1280 to 3199, filling the 3200 wide framebuffer. The star
  // makes R primary and is quoted against the shell; R has no output, since DUMMY0 belongs to L.
  for (std::string args : {"--fb 3200x1080", "--setmonitor L 1280/340x1024/270+0+0 DUMMY0",
                           "--setmonitor '*R' 1920/510x1080/290+1280+0 none"}) {
    if (std::system((xrandr + args).c_str()) != 0) {
      throw std::runtime_error("xrandr " + args + " failed");
    }
  }
}

TwoMonitorServer::~TwoMonitorServer() {
  server_.reset();
  fs::remove_all(dir_);
}

}  // namespace ravik_test
