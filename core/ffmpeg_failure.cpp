#include "core/ffmpeg_failure.h"

#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace ravik_core {
namespace {

// The endings of ffmpeg's error lines that say why: the system's texts of the errors a run
// meets (glibc's and the Windows C run-time's wording) and ffmpeg's own. "End of file" and
// "Immediate exit requested" are left out: they follow from a cause, they are none.
constexpr std::array<std::string_view, 20> REASONS{
    "No space left on device",
    "There is not enough space on the disk",
    "Disk quota exceeded",
    "File too large",
    "Read-only file system",
    "Permission denied",
    "Operation not permitted",
    "No such file or directory",
    "Input/output error",
    "I/O error",
    "Invalid argument",
    "Invalid data found when processing input",
    "Cannot allocate memory",
    "Not enough space",
    "Too many open files",
    "Resource temporarily unavailable",
    "Broken pipe",
    "Device or resource busy",
    "Protocol not found",
    "occurred",  // "Error number -N occurred", "Unknown error occurred"
};

constexpr std::array<std::string_view, 4> DISK_FULL_TEXTS{
    "no space left on device", "there is not enough space on the disk", "the disk is full",
    "disk quota exceeded"};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t");
  return line.substr(first, last - first + 1);
}

std::vector<std::string_view> lines_of(std::string_view output) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < output.size()) {
    std::size_t end = output.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = output.size();
    if (std::string_view line = trimmed(output.substr(begin, end - begin)); !line.empty())
      lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

// "[libx264 @ 0x55] kb/s:118.42", "[aac @ 0x55] Qavg: 120.4": a library's figure, "key: number".
bool is_statistic(std::string_view line) {
  if (!line.starts_with('[')) return false;
  const std::size_t close = line.find("] ");
  if (close == std::string_view::npos) return false;
  const std::string_view message = line.substr(close + 2);
  const std::size_t colon = message.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view value = trimmed(message.substr(colon + 1));
  return !value.empty() &&
         (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-' || value[0] == '.');
}

// Lines that never name a cause: progress, statistics, and the summaries that close a failed
// run ("Conversion failed!", "Error initializing output stream 0:0 -- " with its reason on an
// earlier line).
bool is_noise(std::string_view line) {
  return line.starts_with("frame=") || line.starts_with("size=") || is_statistic(line) ||
         line.find("muxing overhead") != std::string_view::npos || line == "Conversion failed!" ||
         line.ends_with("--");
}

bool names_reason(std::string_view line) {
  for (std::string_view reason : REASONS) {
    if (line.find(reason) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool says_disk_full(std::string_view text) {
  const std::string low = lower(text);
  for (std::string_view full : DISK_FULL_TEXTS) {
    if (low.find(full) != std::string::npos) return true;
  }
  return false;
}

std::string cause_line(std::string_view output) {
  std::optional<std::string_view> last;
  for (std::string_view line : lines_of(output)) {
    if (is_noise(line)) continue;
    if (names_reason(line)) return std::string(line);
    last = line;
  }
  return last ? std::string(*last) : std::string();
}

std::string failure_reason(std::string_view output) {
  if (says_disk_full(output)) return std::string(DISK_FULL);
  return cause_line(output);
}

}  // namespace ravik_core
