// The main window's list of recent videos: a caption and up to four rows, each with the
// file's name and size and two buttons, one that plays the video and one that shows it in its
// folder. Every rebuild reads the stored list anew.
#pragma once

#include <string>
#include <vector>

#include "app/ui/ui.h"

namespace tq_ravik {

class RecentList : public ui::Frame {
 public:
  explicit RecentList(ui::Widget& parent);

  // Rebuilds the rows from the stored `recent` paths: those that still name a file, in stored
  // order, four at most; no caption without rows.
  void show(const std::vector<std::string>& recent);
  // Removes the last row, and the caption with it when that was the only row, so that every
  // row shown is whole; false when there was no row.
  bool drop_last_row();

 private:
  void add_row(const std::string& video);
};

}  // namespace tq_ravik
