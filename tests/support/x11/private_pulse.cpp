/*
 * Runs a PulseAudio server inside a temporary folder of its own and lets the constructor return
 * only once pactl gets an answer over the Unix socket there. The command line and environment go
 * to a TestProcess, which is then polled. The destructor ends that process before it deletes the
 * folder the server writes to.
 */
#include "tests/support/private_pulse.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/wait_until.h"

namespace ravik_test {

PrivatePulse::PrivatePulse(const std::vector<std::string>& modules) {
  static std::atomic<int> counter{0};
  // The process id keeps test programs running side by side apart, the counter the servers within
  // one program.
  dir_ = std::filesystem::temp_directory_path() /
         ("ravik-pulse-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  std::string socket = (dir_ / "native").string();
  server_ = "unix:" + socket;
  // With -n the default startup script is skipped, so the server begins with just the modules
  // named by -L.
  std::vector<std::string> argv = {"pulseaudio",
                                   "-n",
                                   "--daemonize=no",
                                   "--exit-idle-time=-1",
                                   "--disallow-exit",
                                   "--use-pid-file=no",
                                   "--log-target=file:" + (dir_ / "pulse.log").string(),
                                   "-L",
                                   "module-native-protocol-unix auth-anonymous=1 socket=" + socket};
  for (const std::string& module : modules) {
    argv.push_back("-L");
    argv.push_back(module);
  }
  std::string d = dir_.string();
  process_ = std::make_unique<TestProcess>(
      argv,
      std::map<std::string, std::string>{{"PULSE_RUNTIME_PATH", d},
                                         {"PULSE_STATE_PATH", d},
                                         {"PULSE_COOKIE", d + "/cookie"},
                                         // The desktop's own server holds the session bus name.
                                         {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
  std::string probe = "pactl --server=" + server_ + " info >/dev/null 2>&1";
  // A server that dies, say over a bad module, ends the wait early; the second check turns that
  // into the exception.
  if (!wait_until([&] { return std::system(probe.c_str()) == 0 || !process_->running(); }, 30) ||
      !process_->running()) {
    throw std::runtime_error("the private PulseAudio server did not start; see " + d +
                             "/pulse.log");
  }
}

PrivatePulse::~PrivatePulse() {
  process_.reset();
  std::filesystem::remove_all(dir_);
}

// Returns after the process has been reaped, so the destructor sends no second signal.
void PrivatePulse::kill_now() {
  process_->stop(SIGKILL);
}

}  // namespace ravik_test
