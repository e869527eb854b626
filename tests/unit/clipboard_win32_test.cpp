// The file on the Windows clipboard: exactly the CF_HDROP block, and nothing taken while
// another program holds the clipboard open.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/clipboard_block.h"
#include "platform/clipboard.h"

namespace {

// The camera lies outside the 16-bit range and takes two UTF-16 units, so the name also covers
// surrogate pairs. No file is created here; only the path matters.
const std::string VIDEO_PATH = "C:\\Videolar\\Tarvelo\\Ekran ə 🎥.mp4";

// Puts a text on the clipboard, replacing what it held.
void put_text(const wchar_t* text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The terminating NUL is counted too: "kept" takes 5 units, 10 bytes.
  std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text, bytes);
  GlobalUnlock(memory);
  // Once this succeeds the system owns the memory, so it must not be freed here.
  ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, memory));
  CloseClipboard();
}

TEST(Win32Clipboard, HoldsTheFileAsItsHdropBlockAndNothingElse) {
  put_text(L"earlier text");
  const std::vector<std::uint8_t> block = ravik_core::hdrop_block(VIDEO_PATH);
  ASSERT_TRUE(platform::copy_file_to_clipboard(VIDEO_PATH, block, nullptr));

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_HDROP);
  ASSERT_NE(data, nullptr);
  // The allocation may be rounded up beyond the requested size, so only the first block.size()
  // bytes are compared.
  ASSERT_GE(GlobalSize(data), block.size());
  const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(data));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + block.size()), block);
  GlobalUnlock(data);
  auto drop = static_cast<HDROP>(data);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 1u);
  wchar_t name[MAX_PATH] = {};
  DragQueryFileW(drop, 0, name, MAX_PATH);
  EXPECT_STREQ(name, L"C:\\Videolar\\Tarvelo\\Ekran \u0259 \U0001F3A5.mp4");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "the earlier content is gone";
  CloseClipboard();
}

TEST(Win32Clipboard, HeldOpenElsewhereAnswersFalseAndKeepsWhatItHeld) {
  put_text(L"kept");
  std::atomic<bool> opened = false, release = false;
  // Another program's window holds the clipboard open.
  std::thread holder([&] {
    // A message-only window is enough to hold the clipboard. It is created, used and destroyed on
    // this one thread, since a window can only be destroyed by the thread that made it.
    HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    opened = window && OpenClipboard(window) != 0;
    while (!release) Sleep(5);
    if (opened) CloseClipboard();
    if (window) DestroyWindow(window);
  });
  while (!opened) Sleep(5);
  EXPECT_FALSE(
      platform::copy_file_to_clipboard(VIDEO_PATH, ravik_core::hdrop_block(VIDEO_PATH), nullptr));
  // The holder keeps the clipboard until after the copy has answered. Joining it before the next
  // open ensures that it has closed the clipboard.
  release = true;
  holder.join();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  CloseClipboard();
}

}  // namespace
