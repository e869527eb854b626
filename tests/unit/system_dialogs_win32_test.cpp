// The system's message boxes ended from their own thread, as a request to end the program does
// while one waits for the user: a box with only yes and no (which ignores a cancel command)
// returns too, and a box another thread holds is left alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/system_dialogs.h"

namespace {

// Runs on the box's own modal loop, as the program's queue pump runs inside Tk's box.
void CALLBACK end_boxes(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  platform::end_system_dialogs();
}

TEST(SystemDialogs, BoxesOfTheCallingThreadEndAsCancelled) {
  for (UINT type : {UINT(MB_OK), UINT(MB_YESNO | MB_ICONQUESTION)}) {
    SetTimer(nullptr, 0, 300, end_boxes);
    EXPECT_EQ(MessageBoxW(nullptr, L"Sinaq", L"Tarvelo", type), IDCANCEL) << type;
  }
}

TEST(SystemDialogs, ABoxOfAnotherThreadStays) {
  std::atomic<int> answer{0};
  std::thread other([&] { answer = MessageBoxW(nullptr, L"Basqa", L"Basqa axin", MB_OK); });
  HWND box = nullptr;
  for (int i = 0; i < 500 && !box; ++i) {
    box = FindWindowW(L"#32770", L"Basqa axin");
    if (!box) Sleep(20);
  }
  ASSERT_NE(box, nullptr);
  platform::end_system_dialogs();
  Sleep(300);
  EXPECT_EQ(answer.load(), 0) << "the other thread's box was ended";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  other.join();
  EXPECT_EQ(answer.load(), IDOK);
}

}  // namespace
