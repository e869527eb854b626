#include "tests/support/temp_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/utf8_path.h"

namespace ravik_test {
namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("ravik-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no free temp folder name");
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Tests may leave read-only folders behind on Linux; make them writable so they can go.
  // Windows has no such bits, and there the library's listing never ends on a path past 260
  // characters.
  if (!platform::windows_paths()) {
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
         it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The program's own removal: the library's stops at Windows' 260 characters.
  platform::remove_tree(platform::from_path(path_));
}

std::string TempFolder::file(const std::string& name) const {
  return (path_ / name).string();
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(platform::env_var(name_)) {
  set_env_var(name_, value);
}

ScopedEnv::~ScopedEnv() {
  set_env_var(name_, previous_);
}

ScopedCurrentFolder::ScopedCurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
  fs::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string long_folder(const std::string& root, std::size_t length) {
  std::string path = root;
  std::size_t characters = path.size();
  for (int i = 1; characters < length; ++i) {
    const std::string name = "Tarvelo videolar ş " + std::to_string(i) + std::string(30, 'x');
    path += "\\" + name;
    characters += 1 + name.size() - 1;  // "ş" is two bytes, one character
  }
  return path;
}

}  // namespace ravik_test
