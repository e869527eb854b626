// The local wall-clock time, for names of files and folders.
#pragma once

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

}  // namespace platform
