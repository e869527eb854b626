#include "platform/system_dialogs.h"

#include <windows.h>

namespace platform {
namespace {

// The window class of the system's dialogs, message boxes among them.
constexpr wchar_t DIALOG_CLASS[] = L"#32770";

BOOL CALLBACK end_if_dialog(HWND window, LPARAM) {
  wchar_t name[16] = {};
  if (GetClassNameW(window, name, 16) > 0 && lstrcmpW(name, DIALOG_CLASS) == 0)
    EndDialog(window, IDCANCEL);
  return TRUE;
}

}  // namespace

// A message box without a cancel button ignores IDCANCEL as a command; EndDialog ends its
// modal loop all the same, from the thread that owns it.
void end_system_dialogs() {
  EnumThreadWindows(GetCurrentThreadId(), end_if_dialog, 0);
}

}  // namespace platform
