// A PulseAudio server of a test's own, with the modules the test chooses, stopped when the
// object goes away: for states the shared desktop's server must not be put in.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_process.h"

namespace ravik_test {

class PrivatePulse {
 public:
  // Starts the server with these modules besides the native protocol, and waits until it
  // answers. Throws std::runtime_error when it does not come up.
  explicit PrivatePulse(const std::vector<std::string>& modules);
  ~PrivatePulse();

  // The value for PULSE_SERVER.
  const std::string& server() const { return server_; }
  // Kills the server at once, as a crash would.
  void kill_now();

 private:
  std::filesystem::path dir_;
  std::string server_;
  std::unique_ptr<TestProcess> process_;
};

}  // namespace ravik_test
