// Recordings a crash, a kill or a power loss cut short, taken over at the program's start:
// their folders are turned into videos off the window thread (core/recovery.h); the videos go
// to the head of the recent list and the status line names them; a folder that gives no video
// is named in a box, once (the folder keeps a mark, so later starts leave it alone).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/worker.h"
#include "core/recovery.h"

namespace tq_ravik {

class App;

class LeftoverRecordings {
 public:
  // `app` owns this and outlives it; its queue carries the result back.
  explicit LeftoverRecordings(App& app);
  // Starts the work on the configured output folder; the answer comes through the queue.
  void start();
  // Whether the work still runs.
  bool busy() const { return worker_.busy(); }

 private:
  // On the window thread, with what the work did.
  void arrived(const std::vector<ravik_core::Recovered>& outcomes);
  // The box naming the folders that gave no video; held back while a recording runs, whose
  // picture it would spoil.
  void report_failures(const std::string& text);

  App& app_;
  Worker worker_;
};

// The status line's text for the videos made from leftover recordings (their paths), and the
// box's text for the folders that gave none; empty when there is nothing to say.
std::string recovered_status(const std::vector<ravik_core::Recovered>& outcomes);
std::string recovery_failures(const std::vector<ravik_core::Recovered>& outcomes);

}  // namespace tq_ravik
