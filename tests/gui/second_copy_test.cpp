// The real program started twice: the second copy shows its information box without a main
// window and ends once the box is closed; the first copy goes on. Runs in a private virtual
// desktop, so that no other test's windows can be mistaken for the program's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/desktop_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ravik_test::TestProcess;

namespace {

// A virtual desktop of our own (the project's desktop-env script around a sleeping shell), in
// a process group of its own so that ending it ends everything it started.
class PrivateDesktop {
 public:
  explicit PrivateDesktop(const fs::path& dir) {
    const fs::path display_file = dir / "display";
    process_ = std::make_unique<TestProcess>(
        std::vector<std::string>{
            std::string(RAVIK_SOURCE_DIR) + "/scripts/desktop-env", "--", "sh", "-c",
            "echo \"$DISPLAY\" > '" + display_file.string() + ".part' && mv '" +
                display_file.string() + ".part' '" + display_file.string() + "' && exec sleep 900"},
        std::map<std::string, std::string>{}, ravik_test::ProcessOptions{.own_group = true});
    auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!fs::exists(display_file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    std::ifstream(display_file) >> display_;
  }
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<TestProcess> process_;
  std::string display_;
};

// The program's exit code, once it has ended within `timeout`.
std::optional<int> exit_code(TestProcess& program, std::chrono::milliseconds timeout) {
  std::optional<int> status = program.wait_for(timeout);
  if (!status) return std::nullopt;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

// The test itself talks to the private desktop: DISPLAY names it while the fixture lives.
class SecondCopy : public ::testing::Test {
 protected:
  SecondCopy() : desktop_(folder_.path()), display_("DISPLAY", desktop_.display()) {
    fs::create_directories(folder_.path() / "home");
    fs::create_directories(folder_.path() / "runtime");
  }
  ~SecondCopy() override {
    for (auto& program : started_) {
      if (program->running()) program->stop(SIGKILL);
    }
  }

  TestProcess& start_program(const std::vector<std::string>& args) {
    started_.push_back(ravik_test::start_program(args, {.home = folder_.file("home"),
                                                        .config = folder_.file("config"),
                                                        .runtime = folder_.file("runtime")}));
    return *started_.back();
  }

  // Visible windows of the given X class, waiting up to 60 s for the first.
  static std::vector<unsigned long> wait_for_class(const std::string& x_class) {
    ravik_test::wait_for_window("^" + x_class + "$", 60, "--class");
    return visible_of_class(x_class);
  }
  static std::vector<unsigned long> visible_of_class(const std::string& x_class) {
    return ravik_test::find_windows("^" + x_class + "$", true, "--class");
  }

  ravik_test::TempFolder folder_;
  PrivateDesktop desktop_;
  ravik_test::ScopedEnv display_;
  std::vector<std::unique_ptr<TestProcess>> started_;
};

}  // namespace

TEST_F(SecondCopy, ShowsTheInformationBoxAloneAndEndsWhenItIsClosed) {
  ASSERT_FALSE(desktop_.display().empty()) << "the private desktop did not start";

  TestProcess& first = start_program({});
  std::vector<unsigned long> main_windows = wait_for_class("Tq_ravik");
  ASSERT_EQ(main_windows.size(), 1u);

  TestProcess& second = start_program({"--destek"});
  std::vector<unsigned long> boxes = wait_for_class("Dialog");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(visible_of_class("Tq_ravik"), main_windows) << "the second copy shows no main window";
  EXPECT_NE(ravik_test::shell_output("xprop -id " + std::to_string(boxes[0]) + " _NET_WM_NAME")
                .find("Tarvelo Ravik yazısı"),
            std::string::npos);
  EXPECT_FALSE(exit_code(second, 1s).has_value()) << "waits for the user";

  // The user presses Enter on the box's default button.
  ravik_test::xdotool({"key", "--window", std::to_string(boxes[0]), "Return"});
  EXPECT_EQ(exit_code(second, 30s), std::optional<int>(0));

  EXPECT_FALSE(exit_code(first, 500ms).has_value()) << "the first copy runs on";
  EXPECT_EQ(visible_of_class("Tq_ravik"), main_windows);
}
