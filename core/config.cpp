#include "core/config.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "core/text.h"
#include "platform/files.h"

namespace ravik_core {
namespace {

// Limits on what the file may hold. The program itself writes nothing deeper than the recent
// list (two levels below the top) and a few kilobytes in all; the limits are far beyond that
// and keep every later copy, comparison and save of a value shallow and small: a value nested
// a hundred thousand levels deep would overflow the stack of the recursive copy, and its
// indented save would grow with the square of the depth.
constexpr std::size_t MAX_FILE_BYTES = 1 << 20;
constexpr int MAX_DEPTH = 16;  // nesting of arrays and objects, the file's object being 0
constexpr std::size_t MAX_VALUE_BYTES = 64 * 1024;  // one member's value as saved

// The file's bytes, at most MAX_FILE_BYTES; throws when there are more or it cannot be read.
std::string read_config_file() {
  std::ifstream file(platform::stream_path(config_path()), std::ios::binary);
  if (!file) throw std::runtime_error("configuration file cannot be opened");
  std::string bytes(MAX_FILE_BYTES + 1, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file.bad()) throw std::runtime_error("configuration file cannot be read");
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (bytes.size() > MAX_FILE_BYTES) throw std::runtime_error("configuration file too large");
  return bytes;
}

// Parses the file's text. Arrays and objects nested deeper than MAX_DEPTH are never built;
// the names of the top-level members that held one are added to `too_deep`.
Config parse_bounded(const std::string& bytes, std::set<std::string>& too_deep) {
  std::string member;
  return Config::parse(bytes, [&](int depth, Config::parse_event_t event, Config& parsed) {
    if (event == Config::parse_event_t::key && depth == 1) member = parsed.get<std::string>();
    const bool opens =
        event == Config::parse_event_t::object_start || event == Config::parse_event_t::array_start;
    if (opens && depth > MAX_DEPTH) {
      too_deep.insert(member);
      return false;
    }
    return true;
  });
}

// Reads the file's members over `config`. Throws for every problem with the file, which
// load_config treats as "no file". A member too deep or too large keeps its default.
void overlay_file(Config& config) {
  std::string bytes = read_config_file();
  // The JSON parser would skip a byte-order mark; the file format has none, so it is an error.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) throw std::runtime_error("byte-order mark");
  if (!is_valid_utf8(bytes)) throw std::runtime_error("not UTF-8");
  std::set<std::string> too_deep;
  Config parsed = parse_bounded(bytes, too_deep);
  if (!parsed.is_object()) return;
  for (auto& [key, value] : parsed.items()) {
    if (DEFAULTS.contains(key) && !too_deep.contains(key) && fits_config(value))
      config[key] = value;
  }
}

// How deeply arrays and objects nest in `value` (0 for a plain value), counted without
// recursion and only up to `limit` + 1.
int nesting_depth(const Config& value, int limit) {
  std::vector<std::pair<const Config*, int>> open{{&value, 0}};
  int deepest = 0;
  while (!open.empty()) {
    auto [current, depth] = open.back();
    open.pop_back();
    if (!current->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    if (deepest > limit) return deepest;
    for (const Config& child : *current) open.push_back({&child, depth + 1});
  }
  return deepest;
}

// Whether text is a whole decimal number of 60 or more: optional blanks, an optional sign,
// ASCII digits, optional blanks.
bool text_is_at_least_60(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  std::size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return false;
  std::size_t end = text.find_last_not_of(blanks) + 1;
  std::string number = text.substr(begin, end - begin);
  bool negative = false;
  if (number[0] == '+' || number[0] == '-') {
    negative = number[0] == '-';
    number.erase(0, 1);
  }
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
  if (negative || number.empty()) return false;
  return number.size() > 2 || std::stoi(number) >= 60;
}

}  // namespace

bool fits_config(const Config& value) {
  // A member's value is at depth 1 of the file: MAX_DEPTH there is MAX_DEPTH levels of it.
  if (nesting_depth(value, MAX_DEPTH) > MAX_DEPTH) return false;
  return value.dump(1, ' ', false, Config::error_handler_t::replace).size() <= MAX_VALUE_BYTES;
}

int normalise_fps(const Config& value) {
  bool sixty = false;
  if (value.is_number_integer()) {
    sixty = value.is_number_unsigned() ? value.get<std::uint64_t>() >= 60
                                       : value.get<std::int64_t>() >= 60;
  } else if (value.is_number_float()) {
    double number = value.get<double>();
    sixty = std::isfinite(number) && std::trunc(number) >= 60;
  } else if (value.is_string()) {
    sixty = text_is_at_least_60(value.get<std::string>());
  }
  return sixty ? 60 : 30;
}

bool counts_as_empty(const Config& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return value.get<double>() == 0.0;
  // json::empty() is false for every text, so a text is asked about its own length.
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return value.empty();
  return false;
}

Config load_config() {
  Config config = DEFAULTS;
  try {
    Config from_file = DEFAULTS;
    overlay_file(from_file);
    config = std::move(from_file);
  } catch (...) {
    // A missing, unreadable or broken file means the defaults; the user is not told.
  }
  if (counts_as_empty(config["out_dir"])) config["out_dir"] = default_out_dir();
  config["fps"] = normalise_fps(config["fps"]);
  return config;
}

std::string config_file_bytes(const Config& c) {
  Config record = Config::object();
  for (const auto& [key, default_value] : DEFAULTS.items())
    record[key] = c.contains(key) && fits_config(c[key]) ? c[key] : default_value;
  // Invalid UTF-8 in a value must not stop the save; it is written as U+FFFD.
  std::string text = record.dump(1, ' ', false, Config::error_handler_t::replace);
  // JSON escapes line ends inside texts, so every "\n" here is a line end of the layout.
  std::string bytes;
  bytes.reserve(text.size() + 16);
  for (char ch : text) {
    if (ch == '\n') bytes += '\r';
    bytes += ch;
  }
  return bytes;
}

void save_config(const Config& c) {
  try {
    std::ofstream file(platform::stream_path(config_path()), std::ios::binary | std::ios::trunc);
    if (!file) return;
    file << config_file_bytes(c);
  } catch (...) {
    // A failed write is ignored: the next load of a broken file gives the defaults.
  }
}

}  // namespace ravik_core
