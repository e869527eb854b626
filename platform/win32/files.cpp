#include "platform/files.h"

#include <vector>

#include "platform/win32/wide.h"

namespace platform {
namespace {

// The longest path the system's "\\?\" calls take, in UTF-16 units with the closing NUL.
constexpr std::size_t LONGEST_PATH = 32767;
// The longest name NTFS, FAT and exFAT take, in UTF-16 units.
constexpr std::size_t LONGEST_NAME = 255;

const std::wstring LONG_PREFIX = L"\\\\?\\";
const std::wstring DEVICE_PREFIX = L"\\\\.\\";
const std::wstring LONG_UNC_PREFIX = L"\\\\?\\UNC\\";

// How many leading units of a long-form path name its drive or share with the separator after
// it ("\\?\C:\", "\\?\UNC\server\share\"): the part no folder can be made or removed in.
std::size_t root_length(const std::wstring& path) {
  std::size_t at = LONG_PREFIX.size();
  int names = 1;
  if (path.starts_with(LONG_UNC_PREFIX)) {
    at = LONG_UNC_PREFIX.size();
    names = 2;
  }
  for (int i = 0; i < names; ++i) {
    at = path.find(L'\\', at);
    if (at == std::wstring::npos) return path.size();
    ++at;
  }
  return at;
}

// The path absolute, in the form the Win32 calls take at any length: "\\?\" before a drive
// path, "\\?\UNC\" before a share's. GetFullPathNameW does what the plain calls would do with
// the path first ("/" to "\", "." and ".." taken out, the current folder put in front), since
// the system takes a "\\?\" path as it stands. A path that is in that form already stays.
std::wstring long_form(const std::string& path) {
  std::wstring wide = win32::widen(path);
  if (wide.starts_with(LONG_PREFIX) || wide.starts_with(DEVICE_PREFIX)) return wide;
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return wide;
  full.resize(n);
  if (full.starts_with(LONG_PREFIX) || full.starts_with(DEVICE_PREFIX)) return full;
  full = full.starts_with(L"\\\\") ? LONG_UNC_PREFIX + full.substr(2) : LONG_PREFIX + full;
  const std::size_t root = root_length(full);
  while (full.size() > root && full.back() == L'\\') full.pop_back();
  return full;
}

DWORD attributes_of(const std::wstring& path) {
  return GetFileAttributesW(path.c_str());
}

bool is_folder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Removes one entry that is not a folder to go into: a file, an empty folder, or a link
// (a junction or a folder's symbolic link goes as a folder, without touching what it points
// to). A read-only file is made writable first, as Windows refuses to delete it otherwise.
void remove_entry(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryW(path.c_str());
  } else {
    DeleteFileW(path.c_str());
  }
}

std::vector<std::wstring> names_in(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

}  // namespace

std::string delete_file(const std::string& path) {
  if (DeleteFileW(long_form(path).c_str())) return std::string();
  return win32::error_text(GetLastError(), path);
}

FileInfo file_info(const std::string& path) {
  FileInfo info;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(long_form(path).c_str(), GetFileExInfoStandard, &data)) return info;
  info.kind =
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::file;
  info.size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.changed = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime);
  // A FILETIME counts 100 ns steps from 1601.
  constexpr std::int64_t STEPS_PER_S = 10000000;
  constexpr std::int64_t FROM_1601_TO_1970_S = 11644473600;
  info.changed_s = info.changed / STEPS_PER_S - FROM_1601_TO_1970_S;
  return info;
}

std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  for (const std::wstring& name : names_in(long_form(path))) names.push_back(win32::narrow(name));
  return names;
}

FolderFailure make_folders(const std::string& path) {
  std::string failure;
  return make_folders(path, failure);
}

FolderFailure make_folders(const std::string& path, std::string& failure) {
  auto failed = [&failure](DWORD error, FolderFailure kind) {
    failure = win32::error_text(error);
    return kind;
  };
  if (!path_fits(path)) return failed(ERROR_FILENAME_EXCED_RANGE, FolderFailure::unfit_name);
  const std::wstring full = long_form(path);
  if (is_folder(attributes_of(full))) return FolderFailure::none;
  // Up from the folder to the first that exists; only the missing ones are made, so that a
  // parent this user may not write in (the drive's root, another user's folder) is no failure.
  const std::size_t root = root_length(full);
  std::vector<std::wstring> missing;
  for (std::wstring at = full; at.size() > root;) {
    const DWORD attributes = attributes_of(at);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      // A file in the way: the folder's own name is taken, or making the folder under it
      // fails below with the system's own code for that.
      if (!is_folder(attributes) && missing.empty())
        return failed(ERROR_ALREADY_EXISTS, FolderFailure::cannot);
      break;
    }
    missing.push_back(at);
    at.resize(at.find_last_of(L'\\'));
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (CreateDirectoryW(folder->c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    switch (error) {
      case ERROR_ALREADY_EXISTS:  // made by someone else meanwhile
        if (is_folder(attributes_of(*folder))) continue;
        return failed(error, FolderFailure::cannot);
      case ERROR_FILENAME_EXCED_RANGE:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_PATHNAME:
        return failed(error, FolderFailure::unfit_name);
      default:
        return failed(error, FolderFailure::cannot);
    }
  }
  return FolderFailure::none;
}

void remove_tree(const std::string& path) {
  // Without recursion: a folder nested thousands deep must not exhaust the thread's stack.
  struct Pending {
    std::wstring path;
    DWORD attributes;
    bool opened;
  };
  const std::wstring top = long_form(path);
  const DWORD top_attributes = attributes_of(top);
  if (top_attributes == INVALID_FILE_ATTRIBUTES) return;
  std::vector<Pending> pending{{top, top_attributes, false}};
  while (!pending.empty()) {
    Pending& entry = pending.back();
    const bool enter = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !entry.opened;
    if (!enter) {
      remove_entry(entry.path, entry.attributes);
      pending.pop_back();
      continue;
    }
    entry.opened = true;
    const std::wstring folder = entry.path;
    for (const std::wstring& name : names_in(folder)) {
      const std::wstring inner = folder + L"\\" + name;
      const DWORD attributes = attributes_of(inner);
      if (attributes != INVALID_FILE_ATTRIBUTES) pending.push_back({inner, attributes, false});
    }
  }
}

std::string move_file(const std::string& from, const std::string& to) {
  if (MoveFileExW(long_form(from).c_str(), long_form(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return std::string();
  return win32::error_text(GetLastError(), from);
}

std::string move_to_free_name(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists; write-through returns
  // only once the new name is on the disk.
  if (MoveFileExW(long_form(from).c_str(), long_form(to).c_str(), MOVEFILE_WRITE_THROUGH))
    return std::string();
  return win32::error_text(GetLastError(), from);
}

std::string flush_to_disk(const std::string& path) {
  const std::wstring full = long_form(path);
  if (is_folder(attributes_of(full))) return std::string();
  HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return win32::error_text(GetLastError(), path);
  const bool flushed = FlushFileBuffers(file);
  const DWORD failure = GetLastError();
  CloseHandle(file);
  return flushed ? std::string() : win32::error_text(failure, path);
}

std::filesystem::path stream_path(const std::string& path) {
  return std::filesystem::path(long_form(path));
}

bool path_fits(const std::string& path) {
  const std::wstring full = long_form(path);
  if (full.size() >= LONGEST_PATH) return false;
  for (std::size_t start = root_length(full); start <= full.size();) {
    std::size_t end = full.find(L'\\', start);
    if (end == std::wstring::npos) end = full.size();
    if (end - start > LONGEST_NAME) return false;
    start = end + 1;
  }
  return true;
}

bool windows_paths() {
  return true;
}

}  // namespace platform
