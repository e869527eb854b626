// An Xorg server on the dummy driver whose screen RandR splits into two monitors: "L",
// 1280 × 1024 on the left at (0, 0), and "R", the primary one, 1920 × 1080 to its right at
// (1280, 0). Xvfb reports one monitor whatever xrandr is told, so this is how tests see two.
// It runs no window manager.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/test_process.h"

namespace ravik_test {

class TwoMonitorServer {
 public:
  // Starts the server and sets up its monitors; throws std::runtime_error when that fails.
  TwoMonitorServer();
  ~TwoMonitorServer();
  TwoMonitorServer(const TwoMonitorServer&) = delete;
  TwoMonitorServer& operator=(const TwoMonitorServer&) = delete;

  // The value for DISPLAY, e.g. ":151".
  const std::string& display() const { return display_; }

 private:
  std::filesystem::path dir_;
  std::string display_;
  std::unique_ptr<TestProcess> server_;
};

}  // namespace ravik_test
