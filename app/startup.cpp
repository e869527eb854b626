#include "app/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/ui/toolkit.h"
#include "core/constants.h"
#include "core/paths.h"
#include "platform/single_instance.h"
#include "platform/startup.h"
#include "platform/termination.h"
#include "tk/dialogs.h"
#include "tk/interp.h"

namespace tq_ravik {

namespace {

constexpr const char* INSTANCE_NAME = "Tarvelo_Ravik_Yazisi_1";
constexpr const char* APP_USER_MODEL_ID = "Tarvelo Soft.Tarvelo Ravik yazisi";
constexpr const char* ALREADY_RUNNING = "Proqram artıq açıqdır (aşağıdakı paneldə).";

}  // namespace

void tell_already_running(tk::Interp& tk, double scale) {
  tk.call("wm", "withdraw", ".");
  tk::prepare_dialogs(tk, scale);
  tk::show_info(tk, "", std::string(ravik_core::APP_NAME), ALREADY_RUNNING);
}

std::string word_after(const std::vector<std::string>& words, std::string_view name) {
  auto it = std::find(words.begin(), words.end(), name);
  if (it == words.end() || it + 1 == words.end()) return std::string();
  return *(it + 1);
}

StartOptions parse_options(const std::vector<std::string>& words) {
  StartOptions options;
  options.support = std::find(words.begin(), words.end(), "--destek") != words.end();
  options.shop = word_after(words, "--shop");
  options.app_info = word_after(words, "--app");
  return options;
}

bool single_instance() {
  try {
    return platform::hold_single_instance(INSTANCE_NAME);
  } catch (...) {
    return true;  // the test could not be made: start anyway
  }
}

void run_program(const std::vector<std::string>& argv) {
  const StartOptions options = parse_options(argv);
  if (!single_instance()) {
    // Tk set up as for the main window, so that the box looks like the program's other boxes.
    ui::Toolkit toolkit;
    tell_already_running(toolkit.interp(), toolkit.scale());
    return;
  }
  App app(options.support, options.shop, options.app_info);
  // SIGTERM and Ctrl+C finish the recording into a video before the program ends.
  platform::on_termination_request([queue = app.shared_queue()] { queue->put(message::End{}); });
  app.main_loop();
  // The main window is gone: end now, before any object a background thread may still use
  // is destroyed.
  std::fflush(nullptr);
  std::_Exit(0);
}

void prepare_process() {
  platform::use_bundled_tk_libraries(ravik_core::base_dir());
  platform::set_app_user_model_id(APP_USER_MODEL_ID);
}

}  // namespace tq_ravik
