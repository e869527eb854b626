// Settings files as the tests write and read them. The program reads the file's JSON in
// core/config.cpp alone; a test writes JSON of its own to give it what a hand-edited or an
// older file holds.
#pragma once

#include <nlohmann/json.hpp>

#include "core/config.h"

namespace ravik_test {

// A settings file's members, in their order.
using SettingsJson = nlohmann::ordered_json;

// The members of the file the program writes for `settings` (by default the defaults, with an
// empty output folder).
inline SettingsJson settings_json(const ravik_core::Settings& settings = {}) {
  return SettingsJson::parse(ravik_core::settings_file_bytes(settings));
}

}  // namespace ravik_test
