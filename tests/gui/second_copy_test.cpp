// The real program started twice: the second copy shows its information box without a main
// window and ends once the box is closed; the first copy goes on. Runs in a private virtual
// desktop, so that no other test's windows can be mistaken for the program's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Env = std::map<std::string, std::string>;

Env current_env() {
  Env env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

// Starts a program; `new_group`: in its own process group, so that it can be ended with all
// it started. Its output goes to `output` when given.
pid_t spawn(const std::vector<std::string>& argv, const Env& env, bool new_group = false,
            int output = -1) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (new_group) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
  }
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// Waits up to `timeout` for the process to end; its exit status (-1 when it was collected
// before), or nothing when it runs on.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

// Runs a command to its end and gives what it printed.
std::string run(const std::vector<std::string>& argv, const Env& env) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "";
  pid_t pid = spawn(argv, env, false, pipe_fds[1]);
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(pipe_fds[0]);
  if (pid > 0) wait_exit(pid, 120s);
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// A virtual desktop of our own (the project's desktop-env script around a sleeping shell).
class PrivateDesktop {
 public:
  explicit PrivateDesktop(const fs::path& dir) {
    const fs::path display_file = dir / "display";
    pid_ = spawn(
        {std::string(RAVIK_SOURCE_DIR) + "/scripts/desktop-env", "--", "sh", "-c",
         "echo \"$DISPLAY\" > '" + display_file.string() + ".part' && mv '" +
             display_file.string() + ".part' '" + display_file.string() + "' && exec sleep 900"},
        current_env(), true);
    auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!fs::exists(display_file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    std::ifstream(display_file) >> display_;
  }
  ~PrivateDesktop() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      if (!wait_exit(pid_, 30s)) {
        kill(-pid_, SIGKILL);
        wait_exit(pid_, 10s);
      }
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class SecondCopy : public ::testing::Test {
 protected:
  SecondCopy()
      : dir_(fs::temp_directory_path() / ("ravik-second-copy-" + std::to_string(getpid()))) {
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "runtime");
    desktop_.emplace(dir_);
    env_ = current_env();
    env_["DISPLAY"] = desktop_->display();
    env_["HOME"] = (dir_ / "home").string();
    env_["XDG_CONFIG_HOME"] = (dir_ / "config").string();
    env_["XDG_RUNTIME_DIR"] = (dir_ / "runtime").string();
  }
  ~SecondCopy() override {
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
      wait_exit(pid, 10s);
    }
    desktop_.reset();
    fs::remove_all(dir_);
  }

  pid_t start_program(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(RAVIK_BINARY_DIR) + "/app/tq_ravik");
    pid_t pid = spawn(args, env_);
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

  // Window ids of visible windows of the given X class, waiting up to 60 s for the first.
  std::vector<std::string> wait_for_class(const std::string& x_class) {
    return lines(run({"timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--class",
                      "^" + x_class + "$"},
                     env_));
  }
  std::vector<std::string> visible_of_class(const std::string& x_class) {
    return lines(run({"xdotool", "search", "--onlyvisible", "--class", "^" + x_class + "$"}, env_));
  }

  fs::path dir_;
  std::optional<PrivateDesktop> desktop_;
  Env env_;
  std::vector<pid_t> started_;
};

}  // namespace

TEST_F(SecondCopy, ShowsTheInformationBoxAloneAndEndsWhenItIsClosed) {
  ASSERT_FALSE(desktop_->display().empty()) << "the private desktop did not start";

  pid_t first = start_program({});
  ASSERT_GT(first, 0);
  std::vector<std::string> main_windows = wait_for_class("Tq_ravik");
  ASSERT_EQ(main_windows.size(), 1u);

  pid_t second = start_program({"--destek"});
  ASSERT_GT(second, 0);
  std::vector<std::string> boxes = wait_for_class("Dialog");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(visible_of_class("Tq_ravik"), main_windows) << "the second copy shows no main window";
  EXPECT_NE(run({"xprop", "-id", boxes[0], "_NET_WM_NAME"}, env_).find("Tarvelo Ravik yazısı"),
            std::string::npos);
  EXPECT_FALSE(wait_exit(second, 1s).has_value()) << "waits for the user";

  // The user presses Enter on the box's default button.
  run({"xdotool", "key", "--window", boxes[0], "Return"}, env_);
  EXPECT_EQ(wait_exit(second, 30s), std::optional<int>(0));

  EXPECT_FALSE(wait_exit(first, 500ms).has_value()) << "the first copy runs on";
  EXPECT_EQ(visible_of_class("Tq_ravik"), main_windows);
}
