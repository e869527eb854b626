// Child processes for tests on Linux: a server the test starts and stops itself, or a helper
// program fed through its standard input.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ravik_test {

// How a TestProcess starts.
struct ProcessOptions {
  bool feed_stdin = false;  // its standard input is a pipe that write_stdin fills
  bool quiet = false;       // its output goes to /dev/null
  bool own_group = false;   // in a process group of its own, which stop() signals as a whole
};

class TestProcess {
 public:
  // Starts argv[0] (looked up on PATH) with extra environment variables. Throws
  // std::runtime_error.
  TestProcess(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& env = {}, ProcessOptions options = {});
  // Kills the child (SIGTERM) and reaps it.
  ~TestProcess();
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  void write_stdin(const void* data, std::size_t bytes);
  void close_stdin();
  // Sends a signal and waits for the child to end; returns its wait status.
  int stop(int signal);
  // Waits for the child to end on its own; returns its wait status.
  int wait();
  // The same for at most `timeout`: nothing when the child runs on.
  std::optional<int> wait_for(std::chrono::milliseconds timeout);
  bool running();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool own_group_ = false;
  int stdin_fd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// The folders of a test's own that a started copy of the program uses instead of the user's.
struct ProgramFolders {
  std::string home;     // HOME
  std::string config;   // XDG_CONFIG_HOME: where it keeps its settings
  std::string runtime;  // XDG_RUNTIME_DIR: where its one-copy guard lives
};

// Starts the program this build made (app/tq_ravik) with `args`, in the private `folders`,
// with `extra_env` besides.
std::unique_ptr<TestProcess> start_program(const std::vector<std::string>& args,
                                           const ProgramFolders& folders,
                                           std::map<std::string, std::string> extra_env = {});

// Whether any process of this machine still has `marker` on its command line.
bool process_with_marker_exists(const std::string& marker);

// Runs a shell command in a UTF-8 locale and returns what it printed on standard output.
std::string shell_output(const std::string& command);

// Another program's window: wish running the Tk script file `script`, which it reads as UTF-8
// whatever the caller's locale says (wish8.6 must be installed).
std::unique_ptr<TestProcess> start_wish(const std::string& script);

}  // namespace ravik_test
