// On Linux the command-line words come from argv as they are (Windows reads its own wide
// command line instead, so this holds only here).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/startup.h"

TEST(ProcessSetup, ProgramArgumentsLeaveOutTheProgramsOwnName) {
  char program[] = "tq_ravik";
  char shop[] = "--shop";
  char name[] = "Mağaza \"Bakı\"";
  char* argv[] = {program, shop, name, nullptr};
  EXPECT_EQ(platform::program_arguments(3, argv),
            (std::vector<std::string>{"--shop", "Mağaza \"Bakı\""}));
  EXPECT_TRUE(platform::program_arguments(1, argv).empty());
}
