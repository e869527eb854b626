/*
 * Converts a moment to calendar fields in the process's time zone; both public functions go
 * through local_time_of.
 */
#include "platform/local_time.h"

#include <time.h>

namespace platform {

namespace {

LocalTime local_time_of(time_t seconds, int microsecond) {
  tm local{};
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min,         local.tm_sec,     microsecond};
}

}  // namespace

LocalTime local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return local_time_of(now.tv_sec, static_cast<int>(now.tv_nsec / 1000));
}

LocalTime local_time_at(std::int64_t unix_seconds) {
  return local_time_of(static_cast<time_t>(unix_seconds), 0);
}

}  // namespace platform
