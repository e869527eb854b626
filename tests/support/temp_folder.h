// Test fixtures for real files and a controlled environment.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace ravik_test {

// A fresh, uniquely named folder under the system's temp folder, removed with its contents
// when the object goes. Safe for tests running in parallel.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` inside the folder, as UTF-8 text.
  std::string file(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable of this process, in the place
// platform::env_var reads and child processes inherit from. Text is UTF-8 on every system.
void set_env_var(const std::string& name, const std::optional<std::string>& value);

// Sets (or, with nullopt, unsets) an environment variable and restores it when it goes.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Changes the current folder and changes it back when it goes.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// `root` followed by Windows folders of Azerbaijani names until the path is at least `length`
// characters long: deeper than the 260 characters of the plain Windows calls.
std::string long_folder(const std::string& root, std::size_t length);

// Writes bytes to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::string& bytes);
// The whole file's bytes.
std::string read_file(const std::filesystem::path& path);

}  // namespace ravik_test
