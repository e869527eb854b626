// Helpers for tests of the main window: finding widgets in the tree, and fixtures with private
// folders whose callback errors fail the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/result_dialog.h"
#include "tests/gui/gui_support.h"
#include "tests/support/settings_file.h"
#include "tests/support/temp_folder.h"

namespace main_window_test {

using namespace tq_ravik;
namespace fs = std::filesystem;
using ravik_test::ScopedEnv;
using ravik_test::SettingsJson;

inline const std::string SCREEN = "Bütün ekran";
inline const std::string REGION = "Sahə seç";
inline const std::string WINDOW = "Pəncərə";

// Every widget of type W under `root`, depth first in creation order.
template <class W>
std::vector<W*> find_all(const ui::Widget& root) {
  std::vector<W*> found;
  std::function<void(const ui::Widget&)> walk = [&](const ui::Widget& w) {
    for (const auto& child : w.children()) {
      if (auto* hit = dynamic_cast<W*>(child.get())) found.push_back(hit);
      walk(*child);
    }
  };
  walk(root);
  return found;
}

inline std::vector<std::string> label_texts(const ui::Widget& root) {
  std::vector<std::string> texts;
  for (ui::Label* label : find_all<ui::Label>(root)) texts.push_back(label->text());
  return texts;
}

inline ui::Button* button_with_text(const ui::Widget& root, const std::string& text) {
  for (ui::Button* button : find_all<ui::Button>(root)) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// A private home and configuration folder for the main windows a test opens, with stored
// choices that send the videos into a folder of the test's own; every callback error fails
// the test.
class PrivateFolders : public ::testing::Test {
 protected:
  PrivateFolders()
      : config_("XDG_CONFIG_HOME", dir_.file("config")), home_("HOME", dir_.file("home")) {
    fs::create_directories(dir_.path() / "home");
    fs::create_directories(dir_.path() / "config" / "Tarvelo");
  }
  void TearDown() override { errors_.expect_none(); }

  // Stored choices for the next App: the defaults with the output folder here and `changes`.
  void configure(const SettingsJson& changes) {
    SettingsJson c = ravik_test::settings_json();
    c["out_dir"] = dir_.file("videos");
    for (const auto& [key, value] : changes.items()) c[key] = value;
    std::ofstream(dir_.path() / "config" / "Tarvelo" / "ravik.json") << c.dump(1);
  }

  // The result dialogs the main window has open.
  static std::vector<ResultDialog*> dialogs(App& app) {
    std::vector<ResultDialog*> out;
    for (const auto& c : app.children())
      if (auto* d = dynamic_cast<ResultDialog*>(c.get())) out.push_back(d);
    return out;
  }

  ravik_test::TempFolder dir_;
  ScopedEnv config_, home_;
  gui_test::CallbackErrors errors_;
};

// A private configuration and home folder, the callback errors of the window collected.
class Settings : public ::testing::Test {
 protected:
  Settings()
      : config_("XDG_CONFIG_HOME", (temp_.path() / "config").string()),
        home_("HOME", (temp_.path() / "home").string()) {
    fs::create_directories(temp_.path() / "home");
  }
  void TearDown() override { errors_.expect_none(); }

  fs::path config_file() const { return temp_.path() / "config" / "Tarvelo" / "ravik.json"; }

  // Writes the configuration file the next window will load.
  void store(const SettingsJson& values) {
    fs::create_directories(config_file().parent_path());
    ravik_test::write_file(config_file(), values.dump());
  }

  // What is saved on disk now.
  SettingsJson saved() const { return SettingsJson::parse(ravik_test::read_file(config_file())); }

  static ui::SegmentedButton& area_selector(App& app) {
    return *find_all<ui::SegmentedButton>(app).at(0);
  }
  static ui::Switch& mic_switch(App& app) { return *find_all<ui::Switch>(app).at(1); }

  // Runs the event loop until the main window is on screen and laid out.
  static void show(App& app) {
    ASSERT_TRUE(gui_test::pump_until(
        app.interp(), [&] { return app.interp().call("winfo", "viewable", ".") == "1"; }));
    app.interp().update();
  }

  ravik_test::TempFolder temp_;
  ScopedEnv config_, home_;
  gui_test::CallbackErrors errors_;
};

}  // namespace main_window_test
