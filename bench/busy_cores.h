// Every core kept busy while a benchmark measures: threads that spin in a process of their
// own (the benchmark's own program, started again as "<program> --burn N"), so that the
// benchmark's figures for its own process count the recorder alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"

namespace ravik_bench {

inline constexpr const char* BURN_ARGUMENT = "--burn";

// The machine's load averages over 1, 5 and 15 minutes, for the figures' notes; "?" when the
// system does not tell.
inline std::string load_text() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 3) return "?";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
  return text;
}

// The spinning process's work: `threads` threads that spin until standard input ends.
inline int burn(int threads) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> spinners;
  for (int i = 0; i < threads; ++i) {
    spinners.emplace_back([&stop] {
      volatile std::uint64_t x = 0;
      while (!stop.load(std::memory_order_relaxed)) x = x + 1;
    });
  }
  while (std::getchar() != EOF) {
  }
  stop = true;
  for (auto& t : spinners) t.join();
  return 0;
}

// Starts the spinning process (none for 0 threads); stop() or the destructor ends it.
class BusyCores {
 public:
  explicit BusyCores(int threads) {
    if (threads <= 0) return;
    platform::ChildOptions options;
    options.stdin_mode = platform::StdStream::pipe;
    process_.emplace(platform::ChildProcess::start(
        {platform::executable_path(), BURN_ARGUMENT, std::to_string(threads)}, options));
  }
  ~BusyCores() { stop(); }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

  // The spinning process's id; 0 when there is none.
  std::int64_t pid() const { return process_ ? process_->pid() : 0; }

  void stop() {
    if (!process_) return;
    process_->stdin_pipe().close();
    process_->wait_for(10);
    process_.reset();
  }

 private:
  std::optional<platform::ChildProcess> process_;
};

}  // namespace ravik_bench
