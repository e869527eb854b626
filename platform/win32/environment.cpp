/*
 * Reads environment variables and the program's own path through the wide Win32 calls and returns
 * them as narrow strings.
 */
#include "platform/environment.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide.h"

namespace platform {

std::optional<std::string> env_var(const std::string& name) {
  std::wstring wname = win32::widen(name);
  DWORD size = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::vector<wchar_t> buffer(size);
  // The size query counted the closing NUL, this result does not: "abc" gives 4, then 3.
  DWORD written = GetEnvironmentVariableW(wname.c_str(), buffer.data(), size);
  return win32::narrow(std::wstring(buffer.data(), written));
}

std::string executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    // A result that fills the buffer means a truncated path, so the buffer doubles and the call
    // repeats.
    if (n < buffer.size()) return win32::narrow(std::wstring(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
