// Stand-ins for the desktop programs that the shell hand-offs reach, recording what they were
// given: an xdg-open to put first on PATH, and a private session bus with or without a file
// manager on it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"

namespace ravik_test {

// A folder holding an executable "xdg-open" that records its arguments, one file per call.
class XdgOpenStandIn {
 public:
  XdgOpenStandIn();

  // The folder to put first on PATH.
  std::filesystem::path bin() const { return folder_.path() / "bin"; }
  // The argument lists of the calls that have ended, in no particular order.
  std::vector<std::vector<std::string>> calls() const;
  // From now on each call records its arguments, then waits for release() (at most 60 s)
  // before it ends.
  void hold();
  void release();
  // Whether a held call has recorded its arguments but not ended yet.
  bool holding_one() const;

 private:
  TempFolder folder_;
};

// A session bus of the test's own (no service can be started on demand on it) and, when
// asked for, a stand-in file manager that owns org.freedesktop.FileManager1 there.
class FileManagerStandIn {
 public:
  // Throws std::runtime_error when the bus or the stand-in does not come up.
  explicit FileManagerStandIn(bool with_file_manager = true);
  ~FileManagerStandIn();

  // The value for DBUS_SESSION_BUS_ADDRESS.
  const std::string& bus_address() const { return address_; }
  // The URIs of each ShowItems call, in order.
  std::vector<std::vector<std::string>> calls() const;
  // The start-up id of each ShowItems call, in order.
  std::vector<std::string> startup_ids() const;
  // The bus's and the stand-in's process ids.
  std::vector<int> pids() const;

 private:
  TempFolder folder_;
  std::string address_;
  std::unique_ptr<TestProcess> bus_;
  std::unique_ptr<TestProcess> file_manager_;
};

// Process ids of this process's children that have ended but were not collected (zombies).
std::vector<int> zombie_children();
// Process ids of this process's children that still run.
std::vector<int> running_children();

}  // namespace ravik_test
