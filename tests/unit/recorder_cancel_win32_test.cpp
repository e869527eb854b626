// A cancelled start on Windows ends whatever the start launched. The recorder's ffmpeg.exe
// here is this test program again in the role of a wrapper that is slow to start and then
// runs the real ffmpeg.exe as a child of its own (what a virus scanner's shim or a packed
// ffmpeg does): killing the launched process alone once left the real capture recording into
// the temporary folder, which Windows then could not remove, and the next start made a video
// of the recording the user had cancelled.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/paths.h"
#include "core/recorder.h"
#include "platform/environment.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const char* WRAPPER_VARIABLE = "RAVIK_TEST_WRAPPED_FFMPEG";
constexpr const char* PID_FILE_VARIABLE = "RAVIK_TEST_PID_FILE";

// This process's command line after the program's own name, as it came.
std::wstring arguments_as_given() {
  const wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  return line;
}

// The wrapper's role: a second late, then the real ffmpeg.exe with the same arguments and
// standard streams as a child, whose process id goes into the file; ends when it ends.
UINT run_wrapped_ffmpeg(const std::string& real) {
  Sleep(1500);
  std::wstring command_line = L"\"" + platform::win32::widen(real) + L"\"" + arguments_as_given();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &child))
    return 126;
  CloseHandle(child.hThread);
  const std::string pid_file = platform::env_var(PID_FILE_VARIABLE).value_or("");
  if (std::FILE* file = _wfopen(platform::win32::widen(pid_file).c_str(), L"w")) {
    std::fprintf(file, "%lu", child.dwProcessId);
    std::fclose(file);
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  return code;
}

// Runs the wrapper's role, when this process was started as one, before the tests start.
struct WrapperRole {
  WrapperRole() {
    if (auto real = platform::env_var(WRAPPER_VARIABLE)) ExitProcess(run_wrapped_ffmpeg(*real));
  }
} wrapper_role;

DWORD read_pid(const std::string& path) {
  unsigned long pid = 0;
  if (std::FILE* file = _wfopen(platform::win32::widen(path).c_str(), L"r")) {
    if (std::fscanf(file, "%lu", &pid) != 1) pid = 0;
    std::fclose(file);
  }
  return pid;
}

TEST(RecorderCancel, ACancelledStartEndsTheWrappedCaptureAndLeavesNoFolder) {
  ravik_test::TempFolder videos;
  const std::string pid_file = videos.file("pid.txt");
  const std::string real = ravik_core::ffmpeg_path();
  ASSERT_FALSE(real.empty()) << "no ffmpeg.exe on the search path";
  ravik_test::ScopedEnv wrapper(WRAPPER_VARIABLE, real);
  ravik_test::ScopedEnv pid_file_name(PID_FILE_VARIABLE, pid_file);
  ravik_core::RecorderOptions options;
  options.out_dir = videos.file("out");
  options.ff = platform::executable_path();
  options.sys_audio = false;
  options.mic = false;
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 320, 240), options);
  recorder.start();
  const DWORD capture_pid = read_pid(pid_file);
  ASSERT_NE(capture_pid, 0u) << "the wrapper started no capture";
  HANDLE capture = OpenProcess(SYNCHRONIZE, FALSE, capture_pid);
  ASSERT_NE(capture, nullptr);

  // What the main window's stop does to a start under way once the start has returned.
  recorder.abort();
  EXPECT_EQ(WaitForSingleObject(capture, 0), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the real capture runs on";
  EXPECT_FALSE(std::filesystem::exists(platform::to_path(recorder.tmp())))
      << recorder.tmp() << " is still there";
  TerminateProcess(capture, 1);
  CloseHandle(capture);
}

}  // namespace
