// Deleting a file on Windows, and the system's own words when that fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/utf8_path.h"
#include "tests/support/temp_folder.h"

namespace {

// An empty string means success, so a caller can show any other answer as the error.
TEST(Win32DeleteFile, RemovesTheFileAndSaysNothing) {
  ravik_test::TempFolder dir;
  const std::string file = dir.file("Ekran 1.mp4");
  ravik_test::write_file(platform::to_path(file), "video");
  EXPECT_EQ(platform::delete_file(file), "");
  EXPECT_FALSE(std::filesystem::exists(platform::to_path(file)));
}

// Code 2 is the Windows code for a file not found. The words between code and path depend on the
// system's language, so only both ends are compared.
TEST(Win32DeleteFile, MissingFileGivesTheSystemsTextWithItsCodeAndTheFile) {
  ravik_test::TempFolder dir;
  const std::string file = dir.file("yoxdur.mp4");
  const std::string text = platform::delete_file(file);
  EXPECT_TRUE(text.starts_with("[WinError 2] ")) << text;
  EXPECT_TRUE(text.ends_with(": '" + file + "'")) << text;
  // Longer than the frame and path together, so some system text must stand between them.
  EXPECT_GT(text.size(), std::string("[WinError 2] : ''").size() + file.size()) << "with words";
}

}  // namespace
