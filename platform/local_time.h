// The local wall-clock time, for names of files and folders.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int microsecond = 0;
};

// Now, in the system's time zone. Safe to call from any thread.
LocalTime local_now();

// The moment `unix_seconds` (seconds since 1970-01-01 UTC) in the system's time zone, with no
// microseconds. Safe to call from any thread.
LocalTime local_time_at(std::int64_t unix_seconds);

}  // namespace platform
