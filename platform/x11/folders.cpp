/*
 * Works out the user's folders from environment variables and turns program names into paths.
 * find_program lists the current folder and then those of PATH, and returns the first candidate
 * that is_program_at accepts, or an empty string.
 */
#include "platform/folders.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/environment.h"

namespace platform {
namespace fs = std::filesystem;

std::string home_dir() {
  return env_var("HOME").value_or("~");
}

std::string app_data_dir() {
  auto config_home = env_var("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset.
  if (config_home && !config_home->empty()) return *config_home;
  return (fs::path(home_dir()) / ".config").string();
}

std::string program_file_name(const std::string& stem) {
  return stem;
}

bool is_program_at(const std::string& path) {
  std::error_code ec;
  // The execute permission alone is not enough, since folders usually carry it too.
  return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

std::string find_program(const std::string& stem) {
  std::string name = program_file_name(stem);
  std::vector<std::string> folders{"."};
  std::string search_path = env_var("PATH").value_or("");
  for (std::size_t start = 0; start <= search_path.size();) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    // An empty entry means the current folder, which is already first.
    if (end > start) folders.push_back(search_path.substr(start, end - start));
    // "/a::/b" yields "/a" and "/b"; an empty PATH takes one pass and adds nothing.
    start = end + 1;
  }
  for (const std::string& folder : folders) {
    std::string candidate = (fs::path(folder) / name).string();
    if (is_program_at(candidate)) return candidate;
  }
  return std::string();
}

std::string full_path(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  // Works on the text alone: "/x/a/../b" becomes "/x/b" even if "a" is a link.
  return absolute.lexically_normal().string();
}

}  // namespace platform
