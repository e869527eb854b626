// The desktop through user32 and the program search through kernel32, under a real Windows
// API: monitors, the virtual screen, the window list with a window of our own, and where
// ffmpeg.exe is found.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/paths.h"
#include "core/screens.h"
#include "platform/desktop_window.h"
#include "platform/display_scale.h"
#include "platform/screens.h"
#include "tests/support/temp_folder.h"

namespace {

// The length -1 makes the first call count the closing null as well, so the string gets one
// character less and the second call writes that null onto the string's own terminator. Failure
// gives 0 and empty text gives 1; both return an empty string without a second call.
std::wstring wide(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(size > 0 ? size - 1 : 0, L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

// A window class of plain windows that answer hit tests as any application window does.
const wchar_t* test_window_class() {
  // A class name can be registered once per process and a second attempt fails, so the static runs
  // this on the first call and keeps the answer for later windows.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RavikTestWindow";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return L"RavikTestWindow";
}

// A visible top-level window with the given title, destroyed when the object goes.
class TestWindow {
 public:
  // ASSERT cannot be used in a constructor, so a failed creation is only recorded and hwnd_ stays
  // null, which the destructor checks.
  explicit TestWindow(const std::string& title) {
    hwnd_ = CreateWindowExW(0, test_window_class(), wide(title).c_str(),
                            WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(hwnd_, nullptr);
  }
  ~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  // The object owns the window; a copy would destroy the same handle twice.
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The primary monitor has to come first, since SM_CXSCREEN and SM_CYSCREEN describe that one only.
TEST(WindowsDesktop, MonitorsMatchTheSystemMetrics) {
  std::vector<ravik_core::Monitor> found = ravik_core::monitors();
  ASSERT_FALSE(found.empty());
  EXPECT_TRUE(found.front().primary);
  EXPECT_EQ(found.front().w, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(found.front().h, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(static_cast<int>(platform::enumerate_monitors().size()),
            GetSystemMetrics(SM_CMONITORS));
}

// The origin need not be 0,0: a monitor left of or above the primary one makes it negative, so
// right and bottom edges are compared as origin plus size.
TEST(WindowsDesktop, VirtualScreenBoundsEveryMonitor) {
  platform::ScreenRect screen = platform::virtual_screen();
  EXPECT_EQ(screen,
            (platform::ScreenRect{
                GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)}));
  for (const auto& m : ravik_core::monitors()) {
    EXPECT_GE(m.x, screen.x);
    EXPECT_GE(m.y, screen.y);
    EXPECT_LE(m.x + m.w, screen.x + screen.w);
    EXPECT_LE(m.y + m.h, screen.y + screen.h);
  }
}

// Both windows are alive and visible when the list is read, so the program's name at the start of
// the title is what tells them apart. The non-ASCII title also has to survive the way to UTF-16
// and back, or neither the list nor the search by title would match.
TEST(WindowsDesktop, WindowListHasOtherWindowsButNotTheProgramsOwn) {
  const std::string other = "Ravik sınaq pəncərəsi — ş ğ ı";
  const std::string own = std::string(ravik_core::APP_NAME) + " sınaq";
  TestWindow other_window(other);
  TestWindow own_window(own);
  std::vector<std::string> titles = ravik_core::windows_list();
  EXPECT_TRUE(contains(titles, other));
  EXPECT_FALSE(contains(titles, own));
  auto id = platform::find_window_id(other);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, reinterpret_cast<std::uint64_t>(other_window.hwnd()));
}

// Both windows are created visible, then hidden or minimised before the list is read, so their
// state is the reason they are missing.
TEST(WindowsDesktop, HiddenAndMinimisedWindowsAreNotListed) {
  const std::string hidden = "Ravik gizli pəncərə";
  const std::string minimised = "Ravik kiçildilmiş pəncərə";
  TestWindow hidden_window(hidden);
  TestWindow minimised_window(minimised);
  ShowWindow(hidden_window.hwnd(), SW_HIDE);
  ShowWindow(minimised_window.hwnd(), SW_MINIMIZE);
  std::vector<std::string> titles = ravik_core::windows_list();
  EXPECT_FALSE(contains(titles, hidden));
  EXPECT_FALSE(contains(titles, minimised));
}

// A window's top-level handle as the aids name it.
platform::NativeHandle handle(HWND hwnd) {
  return reinterpret_cast<platform::NativeHandle>(hwnd);
}

// A top-level window gives itself, so the call can be repeated on its own result, and 0 stays 0.
// The child needs no cleanup of its own, because Windows destroys it with its parent.
TEST(WindowsDesktop, TopLevelOfAChildIsItsParent) {
  TestWindow frame("Ravik çərçivə");
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame.hwnd(),
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(platform::win_hwnd(handle(child)), handle(frame.hwnd()));
  EXPECT_EQ(platform::win_hwnd(handle(frame.hwnd())), handle(frame.hwnd()));
  EXPECT_EQ(platform::win_hwnd(0), 0u);
}

TEST(WindowsDesktop, ClickThroughLetsThePointerReachTheWindowBelow) {
  TestWindow below("Ravik altdakı pəncərə");
  TestWindow overlay("Ravik üstdəki pəncərə");
  // The two windows share one position and size. Making the overlay topmost fixes which is in
  // front, without moving it off the other.
  SetWindowPos(overlay.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  RECT rect{};
  GetWindowRect(overlay.hwnd(), &rect);
  const POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  // Checked before the change, as the test proves nothing if the overlay did not take the pointer
  // at first.
  ASSERT_EQ(GetAncestor(WindowFromPoint(middle), GA_ROOT), overlay.hwnd());

  platform::click_through(handle(overlay.hwnd()));
  // The same point now finds the lower window although the overlay is still in front. The tool
  // window style checked next keeps the overlay off the taskbar.
  EXPECT_EQ(GetAncestor(WindowFromPoint(middle), GA_ROOT), below.hwnd());
  EXPECT_TRUE(GetWindowLongW(overlay.hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST(WindowsDesktop, RoundCornersLeaveTheCornersOutOfTheWindow) {
  TestWindow frame("Ravik sayğac");
  platform::round_corners(handle(frame.hwnd()), 300, 200, 16);
  // GetWindowRgn copies into a region that must already exist, hence the empty one. The copy
  // belongs to the test and is deleted at the end. ERROR would mean that the window has no region
  // set.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(frame.hwnd(), region), ERROR);
  EXPECT_FALSE(PtInRegion(region, 0, 0)) << "top-left corner";
  EXPECT_FALSE(PtInRegion(region, 299, 199)) << "bottom-right corner";
  EXPECT_TRUE(PtInRegion(region, 150, 100)) << "middle";
  EXPECT_TRUE(PtInRegion(region, 16, 0)) << "top edge after the corner";
  DeleteObject(region);
}

// Handle 0 stands for no particular window, so the screen's own value is expected: 96 dpi gives
// 1.0 and 144 dpi gives 1.5.
TEST(WindowsDesktop, DisplayScaleIsTheSystemsDpiOver96) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  EXPECT_DOUBLE_EQ(platform::display_scale(0), dpi / 96.0);
}

class WindowsFfmpegSearch : public ::testing::Test {
 protected:
  // The search is only asked for a path, so two bytes are enough to stand in for a program.
  void put(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    ravik_test::write_file(file, "MZ");
  }
  // Order matters: the members below use these folders when they are built. Destruction runs
  // backwards, so the current folder and PATH are released before the folders go; Windows does not
  // remove a folder that is some process's current one.
  ravik_test::TempFolder program_;
  ravik_test::TempFolder path_folder_;
  // An empty current folder and a PATH of one folder: the system's own folders hold no ffmpeg.
  ravik_test::ScopedCurrentFolder current_{program_.path()};
  ravik_test::ScopedEnv path_{"PATH", path_folder_.path().string()};
  ravik_test::ScopedEnv pathext_{"PATHEXT", ".COM;.EXE;.BAT"};
};

// A copy lies in each of the three places, so the result shows the order and not just that
// something was found.
TEST_F(WindowsFfmpegSearch, BesideTheProgramComesFirst) {
  put(program_.path() / "ffmpeg.exe");
  put(program_.path() / "ffmpeg" / "ffmpeg.exe");
  put(path_folder_.path() / "ffmpeg.exe");
  EXPECT_EQ(ravik_core::find_ffmpeg(program_.path().string()), program_.file("ffmpeg.exe"));
}

TEST_F(WindowsFfmpegSearch, ThenTheSubfolderFfmpeg) {
  put(program_.path() / "ffmpeg" / "ffmpeg.exe");
  put(path_folder_.path() / "ffmpeg.exe");
  EXPECT_EQ(ravik_core::find_ffmpeg(program_.path().string()),
            (program_.path() / "ffmpeg" / "ffmpeg.exe").string());
}

// PATHEXT lists .COM before .EXE, so ffmpeg.com wins although both lie in the same folder.
TEST_F(WindowsFfmpegSearch, ThenPathWithPathextInItsOrder) {
  put(path_folder_.path() / "ffmpeg.exe");
  put(path_folder_.path() / "ffmpeg.com");
  std::string found = ravik_core::find_ffmpeg(program_.path().string());
  // The extension is written as PATHEXT spells it (".COM"); Windows names ignore case.
  EXPECT_TRUE(std::filesystem::equivalent(found, path_folder_.path() / "ffmpeg.com"));
}

TEST_F(WindowsFfmpegSearch, NothingFoundIsEmpty) {
  EXPECT_EQ(ravik_core::find_ffmpeg(program_.path().string()), "");
}

}  // namespace
