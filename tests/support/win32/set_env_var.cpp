#include <windows.h>

#include <stdexcept>

#include "platform/win32/wide.h"
#include "tests/support/temp_folder.h"

namespace ravik_test {

// The process environment block, not the C run-time's copy: that is what the Win32 platform
// code reads and CreateProcessW hands on, and unlike _putenv it can hold an empty value.
void set_env_var(const std::string& name, const std::optional<std::string>& value) {
  std::wstring wide_name = platform::win32::widen(name);
  std::wstring wide_value = value ? platform::win32::widen(*value) : std::wstring();
  if (SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr)) return;
  // Removing a variable that is not there is no failure.
  if (!value && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return;
  throw std::runtime_error("cannot change environment variable " + name + ": " +
                           platform::win32::error_text(GetLastError()));
}

}  // namespace ravik_test
