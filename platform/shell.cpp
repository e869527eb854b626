#include "platform/shell.h"

#include <utility>

#include "platform/command_line.h"

namespace platform {
namespace {

// Splits a path (separators already "\") into its drive part and the rest: "C:" of a
// drive-letter path, "\\server\share" of a network path, nothing otherwise.
std::pair<std::string, std::string> split_drive(const std::string& path) {
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\' &&
      (path.size() == 2 || path[2] != '\\')) {
    std::size_t server_end = path.find('\\', 2);
    if (server_end == std::string::npos) return {path, ""};
    std::size_t share_end = path.find('\\', server_end + 1);
    if (share_end == std::string::npos) return {path, ""};
    return {path.substr(0, share_end), path.substr(share_end)};
  }
  if (path.size() >= 2 && path[1] == ':') return {path.substr(0, 2), path.substr(2)};
  return {"", path};
}

}  // namespace

std::string windows_normal_path(const std::string& path) {
  // Device and long-path prefixes turn the system's own parsing off; they are meant literally.
  if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\")) return path;
  std::string backslashed = path;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  auto [prefix, rest] = split_drive(backslashed);
  std::size_t first = rest.find_first_not_of('\\');
  if (first != 0 && !rest.empty()) {
    prefix += '\\';
    rest = first == std::string::npos ? "" : rest.substr(first);
  }
  const bool rooted = !prefix.empty() && prefix.back() == '\\';

  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (parts.empty() && rooted) continue;
    }
    parts.push_back(std::move(part));
  }
  if (prefix.empty() && parts.empty()) return ".";
  std::string out = prefix;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

std::string explorer_select_command_line(const std::string& path) {
  return windows_command_line({"explorer", "/select,", windows_normal_path(path)});
}

std::string file_uri(const std::string& absolute_path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolute_path) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0f];
    }
  }
  return out;
}

std::vector<std::string> show_items_command(const std::string& absolute_path,
                                            int reply_timeout_ms) {
  // dbus-send splits array items at commas; file_uri encodes every comma, so the URI stays one
  // item. The second argument is the start-up notification id, which we do not have.
  return {"dbus-send",
          "--session",
          "--print-reply",
          "--reply-timeout=" + std::to_string(reply_timeout_ms),
          "--type=method_call",
          "--dest=org.freedesktop.FileManager1",
          "/org/freedesktop/FileManager1",
          "org.freedesktop.FileManager1.ShowItems",
          "array:string:" + file_uri(absolute_path),
          "string:"};
}

}  // namespace platform
