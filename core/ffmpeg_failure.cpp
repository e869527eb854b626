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

// The reason ffmpeg gives for any failure of an input device (AVERROR(EIO)), in the words of
// glibc and of the Windows C run-times: the device itself said why in a line of its own before
// it ("[gdigrab @ 0x1f] Failed to capture image (error 5)").
constexpr std::array<std::string_view, 2> DEVICE_FAILED{"Input/output error", "I/O error"};

// The words with which a library's line tells a failure rather than what it is doing.
constexpr std::array<std::string_view, 6> FAILURE_WORDS{"fail",      "cannot", "can't",
                                                        "could not", "unable", "error"};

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

bool holds_any(std::string_view line, const auto& parts) {
  for (std::string_view part : parts) {
    if (line.find(part) != std::string_view::npos) return true;
  }
  return false;
}

bool names_reason(std::string_view line) {
  return holds_any(line, REASONS);
}

// A library's failure, "[gdigrab @ 0x1f] Failed to capture image (error 5)": its message alone.
std::optional<std::string_view> library_failure(std::string_view line) {
  if (!line.starts_with('[')) return std::nullopt;
  const std::size_t close = line.find("] ");
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view message = trimmed(line.substr(close + 2));
  if (message.empty() || !holds_any(lower(message), FAILURE_WORDS)) return std::nullopt;
  return message;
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
  std::optional<std::string_view> library_said;
  for (std::string_view line : lines_of(output)) {
    // The first: what follows from it may fail in the same words ("Could not find codec
    // parameters …"). Looked at before the noise: "Cannot open display :0, error 1." reads like
    // a figure after its colon.
    if (!library_said) library_said = library_failure(line);
    if (is_noise(line)) continue;
    if (names_reason(line)) {
      if (library_said && holds_any(line, DEVICE_FAILED)) return std::string(*library_said);
      return std::string(line);
    }
    last = line;
  }
  if (library_said) return std::string(*library_said);
  return last ? std::string(*last) : std::string();
}

std::string failure_reason(std::string_view output) {
  if (says_disk_full(output)) return std::string(DISK_FULL);
  return cause_line(output);
}

}  // namespace ravik_core
