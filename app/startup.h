// The program's start: the command line, the single-instance guard, the main window and its
// event loop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tk/interp.h"

namespace tq_ravik {

// What the command line asks for.
struct StartOptions {
  bool support = false;  // "--destek": support mode
  std::string shop;      // the word after "--shop"
  std::string app_info;  // the word after "--app"
};

// The word after the first occurrence of `name`, or empty text when `name` is missing or the
// last word.
std::string word_after(const std::vector<std::string>& words, std::string_view name);

// Reads the option words; every other word is ignored, in any order.
StartOptions parse_options(const std::vector<std::string>& words);

// True when no other copy of the program runs for this user (also when that cannot be told).
bool single_instance();

// A second copy's information box, standing alone (no main window exists), in the program's
// dark look at the display's `scale`; returns when the user closed it.
void tell_already_running(tk::Interp& tk, double scale);

// The program: a second copy shows the information box and returns once it is closed; the
// first builds the main window and returns when it is destroyed. `argv` holds the command
// line words without the program's own name.
void run_program(const std::vector<std::string>& argv);

// Steps taken before `run_program`: where Tk finds its script libraries, the taskbar identity.
void prepare_process();

}  // namespace tq_ravik
