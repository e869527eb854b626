#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/environment.h"

TEST(Environment, UnsetEmptyAndSetVariablesAreTellApart) {
  unsetenv("RAVIK_TEST_VAR");
  EXPECT_FALSE(platform::env_var("RAVIK_TEST_VAR").has_value());
  setenv("RAVIK_TEST_VAR", "", 1);
  EXPECT_EQ(platform::env_var("RAVIK_TEST_VAR"), std::optional<std::string>(""));
  setenv("RAVIK_TEST_VAR", "Bakı ş", 1);
  EXPECT_EQ(platform::env_var("RAVIK_TEST_VAR"), std::optional<std::string>("Bakı ş"));
}

TEST(Environment, ExecutablePathIsThisTestProgram) {
  std::filesystem::path self = platform::executable_path();
  EXPECT_TRUE(self.is_absolute());
  EXPECT_EQ(self.filename(), "unit_environment_test");
}
