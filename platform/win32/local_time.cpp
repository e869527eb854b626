#include "platform/local_time.h"

#include <windows.h>

namespace platform {

LocalTime local_now() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  SYSTEMTIME utc{}, local{};
  FileTimeToSystemTime(&now, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  // FILETIME counts 100 ns steps; the microseconds within the second come from it directly.
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  int microsecond = static_cast<int>((ticks.QuadPart % 10000000ULL) / 10ULL);
  return LocalTime{local.wYear,   local.wMonth,  local.wDay, local.wHour,
                   local.wMinute, local.wSecond, microsecond};
}

}  // namespace platform
