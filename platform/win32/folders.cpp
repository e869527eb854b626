/*
 * Finds the user's home and settings folders, a program on the search path, and the absolute form
 * of a path. The folder lookups read environment variables on each call and keep nothing between
 * calls. The program search splits PATHEXT and PATH into lists, tries the combinations in order
 * and reports failure as an empty string, whereas making a path absolute falls back to the input
 * unchanged.
 */
#include "platform/folders.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// What the command search tries when PATHEXT is unset.
constexpr const char* DEFAULT_PATHEXT = ".COM;.EXE;.BAT;.CMD;.VBS;.JS;.WS;.MSC";

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  // The bound includes text.size(), where the search finds nothing and the loop ends; empty pieces
  // are dropped, so "a;;b;" gives just "a" and "b".
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_ignoring_case(const std::string& text, const std::string& tail) {
  if (tail.size() > text.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<long>(tail.size()),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

}  // namespace

std::string home_dir() {
  if (auto profile = env_var("USERPROFILE")) return *profile;
  auto home_path = env_var("HOMEPATH");
  if (!home_path) return "~";
  // HOMEPATH carries no drive, so "C:" and "\Users\me" join to "C:\Users\me".
  return env_var("HOMEDRIVE").value_or("") + *home_path;
}

std::string app_data_dir() {
  auto app_data = env_var("APPDATA");
  if (app_data && !app_data->empty()) return *app_data;
  return home_dir();
}

std::string program_file_name(const std::string& stem) {
  return stem + ".exe";
}

bool is_program_at(const std::string& path) {
  return file_info(path).kind != FileKind::none;
}

std::string find_program(const std::string& stem) {
  std::vector<std::string> extensions = split(env_var("PATHEXT").value_or(DEFAULT_PATHEXT), ';');
  std::vector<std::string> names;
  // A stem that already carries one of the extensions is taken as it is.
  bool has_extension = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) {
    return ends_with_ignoring_case(stem, e);
  });
  if (has_extension) {
    names.push_back(stem);
  } else {
    for (const std::string& extension : extensions) names.push_back(stem + extension);
  }
  std::vector<std::string> folders{"."};
  for (const std::string& folder : split(env_var("PATH").value_or(""), ';'))
    folders.push_back(folder);
  // Folders are the outer loop, so an earlier folder wins even with a later extension: with
  // ".COM;.EXE", x.EXE in the current folder beats x.COM on PATH.
  for (const std::string& folder : folders) {
    for (const std::string& name : names) {
      fs::path candidate = to_path(folder) / to_path(name);
      const FileKind kind = file_info(from_path(candidate)).kind;
      if (kind != FileKind::none && kind != FileKind::folder) return from_path(candidate);
    }
  }
  return std::string();
}

std::string full_path(const std::string& path) {
  std::wstring wide = win32::widen(path);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::vector<wchar_t> buffer(size);
  DWORD n = GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);
  // The first call's size counts the terminating NUL, this one's length does not: 5 and 4 for
  // "C:\a". A result of size or more means the path no longer fits, as after a change of current
  // directory.
  if (n == 0 || n >= size) return path;
  return win32::narrow(std::wstring(buffer.data(), n));
}

}  // namespace platform
