// UTF-8 <-> UTF-16 for the Win32 files, the rest of the program speaking UTF-8 only, and the
// system's texts of error codes in UTF-8.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

inline std::wstring widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

inline std::string narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The system's own wording for an error code (a Win32 error or an HRESULT), without the line
// break it ends with; empty when the system has none.
inline std::string system_message(DWORD code) {
  wchar_t* message = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = n ? std::wstring(message, n) : std::wstring();
  if (message) LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return narrow(text);
}

// The system's description of a Win32 error code, with the code in front:
// "[WinError 2] The system cannot find the file specified."
inline std::string error_text(DWORD code) {
  return "[WinError " + std::to_string(code) + "] " + system_message(code);
}

// The same, naming the file it is about: "[WinError 5] Access is denied.: 'clip.mp4'".
inline std::string error_text(DWORD code, const std::string& file) {
  return error_text(code) + ": '" + file + "'";
}

}  // namespace platform::win32
