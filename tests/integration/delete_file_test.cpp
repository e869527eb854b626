// Deleting a file and the system's words when that fails, on real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

// Each test calls platform::delete_file on a path in its own temporary folder and checks the
// returned text, which is empty on success.
TEST(DeleteFile, RemovesTheFileAndSaysNothing) {
  ravik_test::TempFolder dir;
  const std::string file = dir.file("Ekran ə.mp4");
  ravik_test::write_file(file, "video");
  EXPECT_EQ(platform::delete_file(file), "");
  EXPECT_FALSE(fs::exists(file));
}

TEST(DeleteFile, MissingFileGivesTheSystemsTextNamingIt) {
  ravik_test::TempFolder dir;
  const std::string file = dir.file("gone.mp4");
  EXPECT_EQ(platform::delete_file(file), "[Errno 2] No such file or directory: '" + file + "'");
}

TEST(DeleteFile, AFolderIsNotDeleted) {
  ravik_test::TempFolder dir;
  fs::create_directory(dir.path() / "sub");
  std::string error = platform::delete_file(dir.file("sub"));
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
  // error number open.
  EXPECT_EQ(error.rfind("[Errno ", 0), 0u) << error;
  EXPECT_TRUE(fs::exists(dir.path() / "sub"));
}
