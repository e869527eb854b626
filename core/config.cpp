#include "core/config.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/paths.h"
#include "core/text.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

// Reads the file's members over `config`. Throws for every problem with the file, which
// load_config treats as "no file".
void overlay_file(Config& config) {
  std::ifstream file(platform::to_path(config_path()), std::ios::binary);
  if (!file) throw std::runtime_error("configuration file cannot be opened");
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw std::runtime_error("configuration file cannot be read");
  // The JSON parser would skip a byte-order mark; the file format has none, so it is an error.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) throw std::runtime_error("byte-order mark");
  if (!is_valid_utf8(bytes)) throw std::runtime_error("not UTF-8");
  Config parsed = Config::parse(bytes);
  if (!parsed.is_object()) return;
  for (auto& [key, value] : parsed.items()) {
    if (DEFAULTS.contains(key)) config[key] = value;
  }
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
    record[key] = c.contains(key) ? c[key] : default_value;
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
    std::ofstream file(platform::to_path(config_path()), std::ios::binary | std::ios::trunc);
    if (!file) return;
    file << config_file_bytes(c);
  } catch (...) {
    // A failed write is ignored: the next load of a broken file gives the defaults.
  }
}

}  // namespace ravik_core
