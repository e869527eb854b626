// The main window's settings card: what to record (the whole screen with its monitor, a
// region, or a window), the sound switches and the microphone, the look options, the frame
// rate and the output folder. It starts from the stored settings and turns its choices back
// into them. Every panel is rebuilt from the stored settings, never from what an earlier panel
// showed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/ui.h"
#include "core/config.h"
#include "core/screens.h"
#include "tk/variable.h"

namespace tq_ravik {

class SettingsCard : public ui::Frame {
 public:
  // Builds the card from the stored `settings`, which it keeps changing: a folder choice and
  // collect save them. `contents_changed` runs whenever a panel was rebuilt, so that the window
  // can take the height of its contents again.
  SettingsCard(ui::Widget& parent, ravik_core::Settings& settings,
               std::function<void()> contents_changed);

  // Copies the card's choices into the stored settings and saves them.
  void collect();

  tk::StringVar& area_var() { return *area_var_; }
  tk::StringVar& fps_var() { return *fps_var_; }
  tk::BoolVar& sys_var() { return *sys_var_; }
  tk::BoolVar& mic_var() { return *mic_var_; }
  tk::BoolVar& clicks_var() { return *clicks_var_; }
  tk::BoolVar& cursor_var() { return *cursor_var_; }
  tk::BoolVar& cd_var() { return *cd_var_; }
  // The panel under the area selector, the microphone row and the folder's label.
  ui::Frame& area_extra() { return *area_extra_; }
  ui::Frame& mic_row() { return *mic_row_; }
  ui::Label& dir_lbl() { return *dir_lbl_; }
  // The panels' state: null or empty until the panel that makes it was first built.
  const std::optional<std::vector<ravik_core::Monitor>>& mons() const { return mons_; }
  const std::vector<std::string>& mon_names() const { return mon_names_; }
  tk::StringVar* mon_var() const { return mon_var_.get(); }
  tk::StringVar* win_var() const { return win_var_.get(); }
  const std::vector<std::string>& win_titles() const { return win_titles_; }
  tk::StringVar* micname_var() const { return micname_var_.get(); }

 private:
  void caption(const std::string& text);
  void build_area();
  void build_sound();
  void build_look();
  void build_rate_and_folder();
  void area_changed();
  void monitor_panel();
  void window_panel();
  void mic_changed();
  void fill_mic_row();
  void pick_dir();
  void dir_refresh();

  ravik_core::Settings& settings_;
  std::function<void()> contents_changed_;

  std::shared_ptr<tk::StringVar> area_var_;
  std::shared_ptr<tk::BoolVar> sys_var_;
  std::shared_ptr<tk::BoolVar> mic_var_;
  std::shared_ptr<tk::BoolVar> clicks_var_;
  std::shared_ptr<tk::BoolVar> cursor_var_;
  std::shared_ptr<tk::BoolVar> cd_var_;
  std::shared_ptr<tk::StringVar> fps_var_;

  ui::Frame* area_extra_ = nullptr;
  ui::Frame* mic_row_ = nullptr;
  ui::Label* dir_lbl_ = nullptr;

  std::optional<std::vector<ravik_core::Monitor>> mons_;  // the monitors last shown
  std::vector<std::string> mon_names_;
  std::shared_ptr<tk::StringVar> mon_var_;
  std::shared_ptr<tk::StringVar> win_var_;
  // The full titles behind the window menu, in its order; none when it shows its placeholder.
  std::vector<std::string> win_titles_;
  std::shared_ptr<tk::StringVar> micname_var_;
};

// The area selector's label for an area mode.
std::string area_label(ravik_core::AreaMode area);
// The frame-rate menu's entry for a stored `fps`.
std::string fps_label(int fps);

}  // namespace tq_ravik
