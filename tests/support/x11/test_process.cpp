/*
 * Starts child programs with posix_spawnp and follows them until waitpid has collected their
 * status. The methods share reaped_: once it is set, pid_ is neither signalled nor waited for
 * again, because the kernel may have given that number to another process. The free functions at
 * the end launch programs through this class, search /proc for a marker or capture a shell
 * command's output.
 */
#include "tests/support/test_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ravik_test {

TestProcess::TestProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, ProcessOptions options)
    : own_group_(options.own_group) {
  // The child gets the test's environment with env laid over it. The map keeps one value per key,
  // so a given HOME replaces the inherited one while PATH stays.
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : env) merged[key] = value;
  std::vector<std::string> env_entries;
  for (const auto& [key, value] : merged) env_entries.push_back(key + "=" + value);
  // These point into env_entries and argv_copy, so neither may change before the spawn. Both
  // arrays must end in a null pointer.
  std::vector<char*> envp, args;
  for (auto& e : env_entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_fds[2] = {-1, -1};
  if (options.feed_stdin) {
    // A child that exits early must not kill the test through SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // O_CLOEXEC leaves the child just the copy made on descriptor 0. If it inherited the write end
    // too, it would never see end of file.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  }
  if (options.quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group_) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered by the child's own pid, which is why stop() can signal it
    // as -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  int rc = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (options.feed_stdin) {
    close(pipe_fds[0]);
    stdin_fd_ = pipe_fds[1];
  }
  // posix_spawnp returns its error number, so errno is not consulted. The destructor does not run
  // when a constructor throws, so the pipe end is closed here.
  if (rc != 0) {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
}

TestProcess::~TestProcess() {
  close_stdin();
  if (!reaped_) stop(SIGTERM);
}

// A write may take part of the data: if 60 of 100 bytes go, the next pass sends the other 40.
// Blocks while the pipe is full.
void TestProcess::write_stdin(const void* data, std::size_t bytes) {
  const char* at = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = ::write(stdin_fd_, at, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("write to child: ") + std::strerror(errno));
    at += n;
    bytes -= static_cast<std::size_t>(n);
  }
}

void TestProcess::close_stdin() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  // The -1 lets the destructor follow an explicit close without closing a reused descriptor
  // number.
  stdin_fd_ = -1;
}

int TestProcess::stop(int signal) {
  if (!reaped_) kill(own_group_ ? -pid_ : pid_, signal);
  return wait();
}

// Gives the raw waitpid status, not the exit code: exit(3) arrives as 768, death by SIGKILL as 9.
// Later calls return the stored value.
int TestProcess::wait() {
  if (reaped_) return status_;
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status_;
}

// On a timeout the child is left running and the result is nullopt.
std::optional<int> TestProcess::wait_for(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

// Also reaps: WNOHANG returns 0 while the child lives, and its pid once it has ended, with the
// status kept for wait().
bool TestProcess::running() {
  if (reaped_) return false;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

// A process that ends while the list is read has no command line any more: it is passed over.
std::unique_ptr<TestProcess> start_program(const std::vector<std::string>& args,
                                           const ProgramFolders& folders,
                                           std::map<std::string, std::string> extra_env) {
  std::vector<std::string> argv{std::string(RAVIK_BINARY_DIR) + "/app/tq_ravik"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Set last, so the folders win over the same keys in extra_env.
  extra_env["HOME"] = folders.home;
  extra_env["XDG_CONFIG_HOME"] = folders.config;
  extra_env["XDG_RUNTIME_DIR"] = folders.runtime;
  return std::make_unique<TestProcess>(argv, extra_env);
}

// Arguments in cmdline are separated by NUL bytes, so a marker has to lie within one argument. The
// test's own command line is searched as well.
bool process_with_marker_exists(const std::string& marker) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (text.find(marker) != std::string::npos) return true;
  }
  return false;
}

// The caller's locale may be POSIX, in which helpers such as xprop print every letter outside
// ASCII as an escape; a command's own LC_ALL=... still wins.
std::string shell_output(const std::string& command) {
  const std::string in_utf8 = "LC_ALL=C.UTF-8; export LC_ALL; " + command;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(in_utf8.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

std::unique_ptr<TestProcess> start_wish(const std::string& script) {
  return std::make_unique<TestProcess>(
      std::vector<std::string>{"wish8.6", "-encoding", "utf-8", script});
}

}  // namespace ravik_test
