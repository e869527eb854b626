// The per-user single-instance guard (Linux: an flock'ed file).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/single_instance.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using ravik_test::ScopedEnv;

// Each test gets a folder of its own, so a guard still held by this process from an earlier test
// cannot block the same name here. temp_ must stay declared before dir_, which is initialised from
// it.
class SingleInstance : public ::testing::Test {
 protected:
  ravik_test::TempFolder temp_;
  const fs::path dir_ = temp_.path();
};

}  // namespace

TEST_F(SingleInstance, OnlyTheFirstHolderGetsTheGuard) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.string());
  EXPECT_TRUE(platform::hold_single_instance("Tarvelo_Ravik_Yazisi_1"));
  EXPECT_TRUE(fs::exists(dir_ / "Tarvelo_Ravik_Yazisi_1"));
  EXPECT_FALSE(platform::hold_single_instance("Tarvelo_Ravik_Yazisi_1"));
  EXPECT_TRUE(platform::hold_single_instance("another name"));
}

// The child takes the guard after the fork, so the parent has no inherited descriptor that could
// keep the lock alive.
TEST_F(SingleInstance, GuardGoesWithTheProcessThatHeldIt) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.string());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char held = platform::hold_single_instance("guard") ? 'y' : 'n';
    // The answer goes through the pipe, then pause() keeps the child alive and holding. _exit
    // skips destructors and exit handlers, which belong to the parent's test run.
    if (write(ready[1], &held, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char held = 0;
  // Blocks until the child has tried; without this wait the parent could take the guard first.
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  EXPECT_FALSE(platform::hold_single_instance("guard")) << "another process holds it";
  kill(child, SIGKILL);
  // Once the child is reaped its descriptors are closed and the lock is gone, so the next call
  // cannot race with its exit.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(platform::hold_single_instance("guard")) << "released when its holder ended";
  close(ready[0]);
  close(ready[1]);
}

TEST_F(SingleInstance, WithoutARuntimeFolderTheTemporaryFolderHoldsAPerUserFile) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmp("TMPDIR", dir_.string());
  EXPECT_TRUE(platform::hold_single_instance("guard"));
  // The user id in the name keeps users who share a temporary folder from blocking each other.
  EXPECT_TRUE(fs::exists(dir_ / ("guard-" + std::to_string(getuid()))));
  EXPECT_FALSE(platform::hold_single_instance("guard"));
}

TEST_F(SingleInstance, EmptyRuntimeFolderCountsAsUnset) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  ScopedEnv tmp("TMPDIR", dir_.string());
  EXPECT_TRUE(platform::hold_single_instance("guard"));
  EXPECT_TRUE(fs::exists(dir_ / ("guard-" + std::to_string(getuid()))));
}

TEST_F(SingleInstance, PlantedLinkIsNotFollowedAndTheProgramStarts) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir_.string());
  const fs::path target = dir_ / "somebody-elses-file";
  // The link dangles on purpose: opening it for creation and following it would make the target
  // appear.
  fs::create_symlink(target, dir_ / "guard");
  EXPECT_TRUE(platform::hold_single_instance("guard"));
  EXPECT_FALSE(fs::exists(target)) << "nothing created through the link";
}

// True means that the program may start, not that a guard is held: with no folder to put the file
// in, the second call succeeds as well.
TEST_F(SingleInstance, GuardThatCannotBeMadeLetsTheProgramStart) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", (dir_ / "missing" / "folder").string());
  EXPECT_TRUE(platform::hold_single_instance("guard"));
  EXPECT_TRUE(platform::hold_single_instance("guard"));
}
