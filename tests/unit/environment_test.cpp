/*
 * Checks reading environment variables, the test helper that sets and restores them, and the path
 * of the running program.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/environment.h"
#include "tests/support/temp_folder.h"

// The optional keeps a variable set to nothing apart from one that is not set; the third value
// checks non-ASCII text.
TEST(Environment, UnsetEmptyAndSetVariablesAreTellApart) {
  const std::optional<std::string> cases[] = {std::nullopt, "", "Bakı ş"};
  for (const auto& value : cases) {
    ravik_test::ScopedEnv env("RAVIK_TEST_VAR", value);
    EXPECT_EQ(platform::env_var("RAVIK_TEST_VAR"), value) << value.value_or("(unset)");
  }
}

TEST(Environment, ScopedEnvPutsThePreviousValueBack) {
  ravik_test::ScopedEnv outer("RAVIK_TEST_VAR", "əvvəl");
  {
    // nullopt removes the variable for this block only; the inner destructor must bring back the
    // outer value, not the state before the test.
    ravik_test::ScopedEnv inner("RAVIK_TEST_VAR", std::nullopt);
    EXPECT_FALSE(platform::env_var("RAVIK_TEST_VAR").has_value());
  }
  EXPECT_EQ(platform::env_var("RAVIK_TEST_VAR"), std::optional<std::string>("əvvəl"));
}

TEST(Environment, ExecutablePathIsThisTestProgram) {
  std::filesystem::path self = platform::executable_path();
  EXPECT_TRUE(self.is_absolute());
  // The file name carries ".exe" on Windows.
  EXPECT_EQ(self.stem(), "unit_environment_test");
}
