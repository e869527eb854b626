// The hands and eyes of the Windows end-to-end tests inside Wine: keys and the pointer through
// SendInput (the only input that reaches RegisterHotKey there), the list of top-level windows
// and the texts of message boxes as Windows sees them, the files on the clipboard, a window to
// record, and a parent whose child must die with it.
//
//   win_driver keys COMBO...         e.g. ctrl+shift+r, return, escape, alt+f4; prints the
//                                    moment the last one went out (Unix seconds, the clock
//                                    Wine shares with Linux)
//   win_driver click X Y             left button at a screen point
//   win_driver drag X1 Y1 X2 Y2      left button pressed at the first point, released at the second
//   win_driver windows               one line per top-level window: handle, visible (0/1),
//                                    "x y w h client-w client-h", class, title (tab-separated,
//                                    UTF-8)
//   win_driver box-texts HANDLE      the texts of a dialog's controls, one per line
//   win_driver tree HANDLE           the window's descendants, depth first in the system's
//                                    order, one per line: depth, "x y w h" on the screen
//                                    (the client area of the window itself first, depth 0)
//   win_driver activate HANDLE       brings a window to the front
//   win_driver wait-shown TITLE SECONDS   returns as soon as a top-level window of that title
//                                    is visible (status 0), or 1 after SECONDS: a picture
//                                    taken right after shows the window's first moments
//   win_driver clipboard-files       the files of the clipboard's CF_HDROP, one per line
//   win_driver show-window TITLE X Y W H RRGGBB   a plain coloured window until it is closed
//   win_driver parent PROGRAM ARG... starts the program as the recorder starts ffmpeg, prints
//                                    its process id and waits until killed
//   win_driver alive PID             exit status 0 while that process runs, 1 once it is gone
//   win_driver sleep                 waits until killed
//
// Copied as ffmpeg.exe beside a program's copy it is a slow ffmpeg: it waits two seconds
// before every run but a screen capture, then runs held\ffmpeg.exe beside it with the same
// command line and standard handles, and ends with its status; a run fed on its standard input
// (the sound encoder of a segment, whose end is all a recording with sound waits for after the
// stop) ends two seconds late too. The program's short steps (preparing a video) then last
// long enough to be pictured.
#include <windows.h>
// shellapi.h builds on windows.h.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win32/wide.h"
#include "tests/support/key_presses.h"

namespace {

using platform::win32::narrow;
using platform::win32::widen;

int usage() {
  std::fprintf(stderr, "win_driver: unknown command (see the source's head)\n");
  return 2;
}

WORD key_code(const std::string& name) {
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<WORD>(name[0] - 32);
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return static_cast<WORD>(name[0]);
  struct Named {
    const char* name;
    WORD code;
  };
  static const Named names[] = {{"ctrl", VK_CONTROL},  {"shift", VK_SHIFT},   {"alt", VK_MENU},
                                {"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},
                                {"space", VK_SPACE},   {"f4", VK_F4}};
  for (const Named& n : names)
    if (name == n.name) return n.code;
  std::fprintf(stderr, "win_driver: unknown key %s\n", name.c_str());
  std::exit(2);
}

// Presses the keys of "ctrl+shift+r" in order and releases them in reverse.
void press(const std::string& combo) {
  std::vector<unsigned short> codes;
  for (std::size_t from = 0;;) {
    std::size_t plus = combo.find('+', from);
    codes.push_back(key_code(combo.substr(from, plus - from)));
    if (plus == std::string::npos) break;
    from = plus + 1;
  }
  ravik_test::press_key_combination(codes);
}

// A pointer event at a screen point (absolute coordinates over the primary monitor).
void pointer(int x, int y, DWORD button_flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = static_cast<LONG>((x * 65536LL + 32768) / GetSystemMetrics(SM_CXSCREEN));
  in.mi.dy = static_cast<LONG>((y * 65536LL + 32768) / GetSystemMetrics(SM_CYSCREEN));
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | button_flags;
  SendInput(1, &in, sizeof(INPUT));
}

// Moves in small steps, as a hand does: the toolkit sees the motion between press and release.
void glide(int x1, int y1, int x2, int y2) {
  const int steps = 20;
  for (int i = 1; i <= steps; ++i) {
    pointer(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps, 0);
    Sleep(15);
  }
}

// A control's text, asked of its program with a time limit: a hung or killed program's window
// gives up after a second instead of holding the driver forever.
std::string window_text(HWND window) {
  wchar_t text[1024] = L"";
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &copied))
    return {};
  return narrow(text);
}

// The title as the system keeps it: asks the window nothing, so a busy program cannot hang us.
std::string stored_title(HWND window) {
  wchar_t text[1024] = L"";
  InternalGetWindowText(window, text, 1024);
  return narrow(text);
}

double unix_seconds_now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  constexpr unsigned long long UNIX_EPOCH_TICKS = 116444736000000000ULL;  // 100 ns since 1601
  return static_cast<double>(ticks.QuadPart - UNIX_EPOCH_TICKS) / 1e7;
}

BOOL CALLBACK print_window(HWND window, LPARAM) {
  wchar_t class_name[256] = L"";
  GetClassNameW(window, class_name, 256);
  RECT r{}, client{};
  GetWindowRect(window, &r);
  GetClientRect(window, &client);
  std::printf("%llx\t%d\t%ld %ld %ld %ld %ld %ld\t%s\t%s\n",
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)),
              IsWindowVisible(window) ? 1 : 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
              client.right, client.bottom, narrow(class_name).c_str(),
              stored_title(window).c_str());
  return TRUE;
}

// The window's client area and its descendants' boxes on the screen, each child below its
// parent, siblings in the system's order: two runs of one program give the same sequence.
void print_tree(HWND window, int depth) {
  RECT r{};
  if (depth == 0) {
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  } else {
    GetWindowRect(window, &r);
  }
  std::printf("%d\t%ld %ld %ld %ld\n", depth, r.left, r.top, r.right - r.left, r.bottom - r.top);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child)) print_tree(child, depth + 1);
}

BOOL CALLBACK print_control_text(HWND control, LPARAM) {
  std::string text = window_text(control);
  if (!text.empty()) std::printf("%s\n", text.c_str());
  return TRUE;
}

using Args = std::vector<std::string>;

HWND parse_window(const std::string& text) {
  return reinterpret_cast<HWND>(
      static_cast<std::uintptr_t>(std::strtoull(text.c_str(), nullptr, 16)));
}

int number(const std::string& text) {
  return std::atoi(text.c_str());
}

// The arguments in UTF-8: main's own are in the ANSI code page, which loses letters like "ə".
Args utf8_arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  Args args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);
  return args;
}

int clipboard_files() {
  if (!OpenClipboard(nullptr)) return 1;
  int status = 1;
  if (HANDLE data = GetClipboardData(CF_HDROP)) {
    HDROP drop = static_cast<HDROP>(data);
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size()));
      name.resize(name.size() - 1);
      std::printf("%s\n", narrow(name).c_str());
    }
    status = 0;
  }
  CloseClipboard();
  return status;
}

COLORREF window_colour = 0;

LRESULT CALLBACK plain_window(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(window, &r);
    HBRUSH brush = CreateSolidBrush(window_colour);
    FillRect(reinterpret_cast<HDC>(w), &r, brush);
    DeleteObject(brush);
    return 1;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, w, l);
}

// Arguments: title, x, y, width, height, colour.
int show_window(const Args& a) {
  unsigned colour = static_cast<unsigned>(std::strtoul(a[5].c_str(), nullptr, 16));
  window_colour = RGB((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff);
  WNDCLASSW wc{};
  wc.lpfnWndProc = plain_window;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"RavikTestTarget";
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, widen(a[0]).c_str(), WS_OVERLAPPEDWINDOW,
                                number(a[1]), number(a[2]), number(a[3]), number(a[4]), nullptr,
                                nullptr, wc.hInstance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  std::printf("%llx\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

struct Wanted {
  std::wstring title;
  bool found = false;
};

BOOL CALLBACK find_shown(HWND window, LPARAM param) {
  auto* wanted = reinterpret_cast<Wanted*>(param);
  wchar_t text[1024] = L"";
  InternalGetWindowText(window, text, 1024);
  if (IsWindowVisible(window) && wanted->title == text) {
    wanted->found = true;
    return FALSE;
  }
  return TRUE;
}

// Polls in one process: starting the driver anew for each look takes longer than the moment
// it is meant to catch.
int wait_shown(const std::string& title, const std::string& seconds) {
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(1000 * std::atof(seconds.c_str()));
  Wanted wanted{widen(title)};
  while (true) {
    EnumWindows(find_shown, reinterpret_cast<LPARAM>(&wanted));
    if (wanted.found) return 0;
    if (GetTickCount64() > deadline) return 1;
    Sleep(5);
  }
}

int parent(const Args& program) {
  platform::ChildProcess child = platform::ChildProcess::start(program, {});
  std::printf("%lld\n", static_cast<long long>(child.pid()));
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

int alive(const std::string& pid_text) {
  DWORD pid = static_cast<DWORD>(std::strtoul(pid_text.c_str(), nullptr, 10));
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return 1;
  DWORD code = 0;
  bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running ? 0 : 1;
}

std::wstring own_path() {
  wchar_t own[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return own;
}

bool named_ffmpeg() {
  const std::wstring path = own_path();
  const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  return CompareStringOrdinal(name.c_str(), -1, L"ffmpeg.exe", -1, TRUE) == CSTR_EQUAL;
}

int slow_ffmpeg() {
  const std::wstring path = own_path();
  const std::wstring held = path.substr(0, path.find_last_of(L"\\/") + 1) + L"held\\ffmpeg.exe";
  // The command line as it came, with the held program's path in place of our own.
  const std::wstring line = GetCommandLineW();
  std::size_t rest = line[0] == L'"' ? line.find(L'"', 1) + 1 : line.find(L' ');
  std::wstring command =
      L"\"" + held + L"\"" + (rest == std::wstring::npos ? L"" : line.substr(rest));
  if (line.find(L"gdigrab") == std::wstring::npos) Sleep(2000);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(held.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &info))
    return 1;
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  if (line.find(L"pipe:0") != std::wstring::npos) Sleep(2000);
  return static_cast<int>(code);
}

}  // namespace

int main() {
  if (named_ffmpeg()) return slow_ffmpeg();
  const Args a = utf8_arguments();
  const std::size_t n = a.size();
  if (n < 2) return usage();
  const std::string& command = a[1];
  if (command == "keys") {
    for (std::size_t i = 2; i < n; ++i) {
      press(a[i]);
      Sleep(50);
    }
    std::printf("%.3f\n", unix_seconds_now());
    return 0;
  }
  if (command == "click" && n == 4) {
    int x = number(a[2]), y = number(a[3]);
    pointer(x, y, 0);
    Sleep(50);
    pointer(x, y, MOUSEEVENTF_LEFTDOWN);
    Sleep(50);
    pointer(x, y, MOUSEEVENTF_LEFTUP);
    return 0;
  }
  if (command == "drag" && n == 6) {
    int x1 = number(a[2]), y1 = number(a[3]), x2 = number(a[4]), y2 = number(a[5]);
    pointer(x1, y1, 0);
    Sleep(100);
    pointer(x1, y1, MOUSEEVENTF_LEFTDOWN);
    glide(x1, y1, x2, y2);
    Sleep(100);
    pointer(x2, y2, MOUSEEVENTF_LEFTUP);
    return 0;
  }
  if (command == "windows") {
    EnumWindows(print_window, 0);
    return 0;
  }
  if (command == "box-texts" && n == 3) {
    EnumChildWindows(parse_window(a[2]), print_control_text, 0);
    return 0;
  }
  if (command == "tree" && n == 3) {
    print_tree(parse_window(a[2]), 0);
    return 0;
  }
  if (command == "activate" && n == 3) {
    HWND window = parse_window(a[2]);
    ShowWindow(window, SW_SHOW);
    return SetForegroundWindow(window) ? 0 : 1;
  }
  if (command == "wait-shown" && n == 4) return wait_shown(a[2], a[3]);
  if (command == "clipboard-files") return clipboard_files();
  if (command == "show-window" && n == 8) return show_window(Args(a.begin() + 2, a.end()));
  if (command == "parent" && n >= 3) return parent(Args(a.begin() + 2, a.end()));
  if (command == "alive" && n == 3) return alive(a[2]);
  if (command == "sleep") {
    Sleep(INFINITE);
    return 0;
  }
  return usage();
}
