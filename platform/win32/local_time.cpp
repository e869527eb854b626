#include "platform/local_time.h"

#include <windows.h>

namespace platform {

namespace {

using GetTime = void(WINAPI*)(LPFILETIME);

// The precise clock exists from Windows 8 on; linked directly it would keep the program from
// starting on Windows 7. Looked up once; the plain system time (ticking every 1 to 16 ms)
// stands in where it is missing.
GetTime system_time_function() {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  auto precise = kernel32 ? reinterpret_cast<GetTime>(reinterpret_cast<void*>(
                                GetProcAddress(kernel32, "GetSystemTimePreciseAsFileTime")))
                          : nullptr;
  return precise ? precise : GetSystemTimeAsFileTime;
}

LocalTime local_time_of(const FILETIME& when, int microsecond) {
  SYSTEMTIME utc{}, local{};
  FileTimeToSystemTime(&when, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  return LocalTime{local.wYear,   local.wMonth,  local.wDay, local.wHour,
                   local.wMinute, local.wSecond, microsecond};
}

}  // namespace

LocalTime local_now() {
  static const GetTime get_system_time = system_time_function();
  FILETIME now{};
  get_system_time(&now);
  // FILETIME counts 100 ns steps; the microseconds within the second come from it directly.
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  return local_time_of(now, static_cast<int>((ticks.QuadPart % 10000000ULL) / 10ULL));
}

LocalTime local_time_at(std::int64_t unix_seconds) {
  // FILETIME counts 100 ns steps since 1601-01-01, 11644473600 s before 1970.
  ULARGE_INTEGER ticks;
  ticks.QuadPart = static_cast<ULONGLONG>(unix_seconds + 11644473600LL) * 10000000ULL;
  return local_time_of(FILETIME{ticks.LowPart, ticks.HighPart}, 0);
}

}  // namespace platform
