#include "platform/startup.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <stdlib.h>

#include "platform/win32/wide.h"

namespace platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> words;
  if (!wide) {
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    return words;
  }
  for (int i = 1; i < count; ++i) words.push_back(win32::narrow(wide[i]));
  LocalFree(wide);
  return words;
}

void set_app_user_model_id(const std::string& id) {
  // Looked up at run time: shell32 offers it from Windows 7 on.
  using SetId = HRESULT(WINAPI*)(PCWSTR);
  HMODULE shell32 = LoadLibraryW(L"shell32.dll");
  if (!shell32) return;
  auto set_id = reinterpret_cast<SetId>(
      reinterpret_cast<void*>(GetProcAddress(shell32, "SetCurrentProcessExplicitAppUserModelID")));
  if (set_id) set_id(win32::widen(id).c_str());
}

void set_env_var(const std::string& name, const std::string& value) {
  std::wstring wide_name = win32::widen(name), wide_value = win32::widen(value);
  // Both the process environment block and the C run-time's copy, since Tcl may read either.
  SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
  _wputenv_s(wide_name.c_str(), wide_value.c_str());
}

}  // namespace platform
