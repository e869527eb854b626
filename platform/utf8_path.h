// UTF-8 text <-> std::filesystem::path. The program keeps every path as UTF-8; a path built
// from a plain std::string would be read in the ANSI code page on Windows, so every
// conversion goes through char8_t.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline std::filesystem::path to_path(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string from_path(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// `name` inside `folder`, both UTF-8.
inline std::string path_in(std::string_view folder, std::string_view name) {
  return from_path(to_path(folder) / to_path(name));
}

}  // namespace platform
