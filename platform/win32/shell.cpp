// Hand-offs through the Windows shell: ShellExecuteW for files and addresses, a new Explorer
// process with "/select," to show a file selected. Each runs in the background
// (platform/background.h): the shell may load extensions or wait for a DDE answer, and the
// window must not wait for that.
#include "platform/shell.h"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "platform/background.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using win32::widen;

// COM for the thread's life, as ShellExecuteW's extensions expect; nothing when it fails.
class ComApartment {
 public:
  ComApartment()
      : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  }
  ~ComApartment() {
    if (ok_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool ok_;
};

// Asks the shell for the default action on a file or an address; failures are ignored.
void shell_execute(const std::wstring& target) {
  ComApartment com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Finish the request before the thread ends; the shell's own prompts ("open with…" for a
  // type nobody handles) stay, as after a double-click.
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = nullptr;  // the default verb: what a double-click does
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);
}

}  // namespace

void open_path(const std::string& path) {
  std::wstring target = widen(path);
  in_background([target] { shell_execute(target); });
}

void show_in_folder(const std::string& path) {
  std::wstring line = widen(explorer_select_command_line(path));
  in_background([line]() mutable {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No creation flags and nothing inherited; Explorer is found by the system's usual search.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  });
}

void open_url(const std::string& url) {
  std::wstring target = widen(url);
  in_background([target] { shell_execute(target); });
}

}  // namespace platform
