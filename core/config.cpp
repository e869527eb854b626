#include "core/config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "core/text.h"
#include "platform/files.h"

namespace ravik_core {
namespace {

// The file's JSON, members in the order they are written.
using Json = nlohmann::ordered_json;

// Limits on what the file may hold. The program itself writes nothing deeper than the recent
// list (two levels below the top) and a few kilobytes in all; the limits are far beyond that
// and keep every later copy, comparison and reading of a value shallow and small: a value
// nested a hundred thousand levels deep would overflow the stack of the recursive copy.
constexpr std::size_t MAX_FILE_BYTES = 1 << 20;
constexpr int MAX_DEPTH = 16;  // nesting of arrays and objects, the file's object being 0
constexpr std::size_t MAX_VALUE_BYTES = 64 * 1024;  // one member's value as saved

constexpr const char* AREA_WORDS[] = {"screen", "region", "window"};

// ---- Reading the file -----------------------------------------------------------------------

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
Json parse_bounded(const std::string& bytes, std::set<std::string>& too_deep) {
  std::string member;
  return Json::parse(bytes, [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1) member = parsed.get<std::string>();
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth > MAX_DEPTH) {
      too_deep.insert(member);
      return false;
    }
    return true;
  });
}

// How deeply arrays and objects nest in `value` (0 for a plain value), counted without
// recursion and only up to `limit` + 1.
int nesting_depth(const Json& value, int limit) {
  std::vector<std::pair<const Json*, int>> open{{&value, 0}};
  int deepest = 0;
  while (!open.empty()) {
    auto [current, depth] = open.back();
    open.pop_back();
    if (!current->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    if (deepest > limit) return deepest;
    for (const Json& child : *current) open.push_back({&child, depth + 1});
  }
  return deepest;
}

// The member's value as saved: invalid UTF-8 in a text is written as U+FFFD.
std::string saved_form(const Json& value) {
  return value.dump(1, ' ', false, Json::error_handler_t::replace);
}

// Whether a member's value is small enough to keep: arrays and objects nested at most 16
// levels and at most 64 KiB as saved.
bool fits(const Json& value) {
  // A member's value is at depth 1 of the file: MAX_DEPTH there is MAX_DEPTH levels of it.
  if (nesting_depth(value, MAX_DEPTH) > MAX_DEPTH) return false;
  return saved_form(value).size() <= MAX_VALUE_BYTES;
}

// The file's members that are kept: a JSON object's members that are neither too deep nor too
// large. Throws for every problem with the file, which counts as "no file".
Json kept_members(const std::string& bytes) {
  // The JSON parser would skip a byte-order mark; the file format has none, so it is an error.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) throw std::runtime_error("byte-order mark");
  if (!is_valid_utf8(bytes)) throw std::runtime_error("not UTF-8");
  std::set<std::string> too_deep;
  Json parsed = parse_bounded(bytes, too_deep);
  Json kept = Json::object();
  if (!parsed.is_object()) return kept;
  for (auto& [key, value] : parsed.items()) {
    if (!too_deep.contains(key) && fits(value)) kept[key] = std::move(value);
  }
  return kept;
}

// ---- What a stored value means --------------------------------------------------------------

// The loose truth of a stored switch: false, 0, "", [], {} and null are false.
bool truth(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

// A stored text as it is; any other value empty text.
std::string text_of(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The whole number a text spells (blanks around it, an optional sign, decimal digits), or
// nothing. Values beyond the int64 range are held near its ends.
std::optional<std::int64_t> whole_number(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  std::size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return std::nullopt;
  std::size_t end = text.find_last_not_of(blanks) + 1;
  bool negative = false;
  if (text[begin] == '+' || text[begin] == '-') negative = text[begin++] == '-';
  if (begin == end) return std::nullopt;
  std::int64_t n = 0;
  constexpr std::int64_t LIMIT = INT64_MAX / 10 - 1;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n > LIMIT ? LIMIT : n * 10 + (text[i] - '0');
  }
  return negative ? -n : n;
}

// What a stored number counts as: its whole part (cut toward zero) held within int64, or
// nothing for infinity and not-a-number.
std::optional<std::int64_t> whole_part(const Json& number) {
  if (number.is_number_unsigned())
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(number.get<std::uint64_t>(), INT64_MAX));
  if (number.is_number_integer()) return number.get<std::int64_t>();
  const double whole = std::trunc(number.get<double>());
  if (!std::isfinite(whole)) return std::nullopt;
  return whole >= 9.0e18 ? INT64_MAX : whole <= -9.0e18 ? INT64_MIN : std::int64_t(whole);
}

AreaMode area_of(const Json& value) {
  const std::string word = text_of(value);
  if (word == AREA_WORDS[1]) return AreaMode::region;
  if (word == AREA_WORDS[2]) return AreaMode::window;
  return AreaMode::screen;
}

// A stored monitor position: empty text, null and false count as 0, true as 1; a value that
// names no position (negative, a list, a text that is no whole number) as the first.
std::size_t monitor_of(const Json& value) {
  std::optional<std::int64_t> position;
  if (value.is_boolean())
    position = value.get<bool>() ? 1 : 0;
  else if (value.is_number())
    position = whole_part(value);
  else if (value.is_string())
    position =
        value.get_ref<const std::string&>().empty() ? 0 : whole_number(value.get<std::string>());
  if (!position || *position < 0) return 0;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(*position), SIZE_MAX));
}

// 60 for a number whose whole part is 60 or more, or a text spelling such a whole number; 30
// for everything else (a fraction written as text, such as "60.0", included).
int fps_of(const Json& value) {
  std::optional<std::int64_t> number;
  if (value.is_number())
    number = whole_part(value);
  else if (value.is_string())
    number = whole_number(value.get<std::string>());
  return number && *number >= 60 ? 60 : 30;
}

std::vector<std::string> recent_of(const Json& value) {
  std::vector<std::string> videos;
  if (!value.is_array()) return videos;
  for (const Json& entry : value)
    if (entry.is_string()) videos.push_back(entry.get<std::string>());
  return videos;
}

// ---- Writing the file -----------------------------------------------------------------------

// The settings as the file's object, in the file's order.
Json members_of(const Settings& settings) {
  Json members = Json::object();
  members["area"] = AREA_WORDS[static_cast<std::size_t>(settings.area)];
  members["monitor"] = static_cast<std::uint64_t>(settings.monitor);
  members["window"] = settings.window;
  members["sys_audio"] = settings.sys_audio;
  members["mic"] = settings.mic;
  members["mic_name"] = settings.mic_name;
  members["fps"] = settings.fps;
  members["clicks"] = settings.clicks;
  members["cursor"] = settings.cursor;
  members["countdown"] = settings.countdown;
  members["out_dir"] = settings.out_dir;
  members["recent"] = settings.recent;
  return members;
}

}  // namespace

Settings parse_settings(const std::string& file_bytes) {
  Json stored;
  try {
    stored = kept_members(file_bytes);
  } catch (...) {
    // A broken file means the defaults; the user is not told.
    return Settings{};
  }
  Settings settings;
  auto read = [&](const char* key, auto&& apply) {
    auto member = stored.find(key);
    if (member != stored.end()) apply(*member);
  };
  read("area", [&](const Json& value) { settings.area = area_of(value); });
  read("monitor", [&](const Json& value) { settings.monitor = monitor_of(value); });
  read("window", [&](const Json& value) { settings.window = text_of(value); });
  read("sys_audio", [&](const Json& value) { settings.sys_audio = truth(value); });
  read("mic", [&](const Json& value) { settings.mic = truth(value); });
  read("mic_name", [&](const Json& value) { settings.mic_name = text_of(value); });
  read("fps", [&](const Json& value) { settings.fps = fps_of(value); });
  read("clicks", [&](const Json& value) { settings.clicks = truth(value); });
  read("cursor", [&](const Json& value) { settings.cursor = truth(value); });
  read("countdown", [&](const Json& value) { settings.countdown = truth(value); });
  read("out_dir", [&](const Json& value) { settings.out_dir = text_of(value); });
  read("recent", [&](const Json& value) { settings.recent = recent_of(value); });
  return settings;
}

Settings load_config() {
  std::string bytes;
  try {
    bytes = read_config_file();
  } catch (...) {
    // A missing or unreadable file means the defaults, as does the empty text parsed below.
  }
  Settings settings = parse_settings(bytes);
  if (settings.out_dir.empty()) settings.out_dir = default_out_dir();
  return settings;
}

std::string settings_file_bytes(const Settings& settings) {
  const Json defaults = members_of(Settings{});
  Json members = members_of(settings);
  for (auto& [key, value] : members.items()) {
    if (!fits(value)) value = defaults[key];
  }
  std::string text = saved_form(members);
  // JSON escapes line ends inside texts, so every "\n" here is a line end of the layout.
  std::string bytes;
  bytes.reserve(text.size() + 16);
  for (char ch : text) {
    if (ch == '\n') bytes += '\r';
    bytes += ch;
  }
  return bytes;
}

void save_config(const Settings& settings) {
  try {
    std::ofstream file(platform::stream_path(config_path()), std::ios::binary | std::ios::trunc);
    if (!file) return;
    file << settings_file_bytes(settings);
  } catch (...) {
    // A failed write is ignored: the next load of a broken file gives the defaults.
  }
}

}  // namespace ravik_core
