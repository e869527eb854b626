// Child processes on Windows, through real CreateProcessW children: this test program started
// again in a helper role (chosen by RAVIK_TEST_CHILD) that prints the arguments the C
// run-time gave it, sleeps, fails with a message, or tries the single-instance guard.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/runner.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide.h"
#include "tests/support/temp_folder.h"

// The C run-time's wide argument parser; the same rule a mingw or MSVC child such as ffmpeg
// applies to its command line.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand_wildcards,
                              int* startup_info);

namespace {

constexpr const char* ROLE_VARIABLE = "RAVIK_TEST_CHILD";

std::string utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void write_out(DWORD which, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Every argument after the program's own name, each followed by a NUL byte.
void print_arguments() {
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** env = nullptr;
  int startup_info = 0;
  __wgetmainargs(&argc, &argv, &env, 0, &startup_info);
  std::string out;
  for (int i = 1; i < argc; ++i) out += utf8(argv[i]) + '\0';
  write_out(STD_OUTPUT_HANDLE, out);
}

// Starts this program again as a sleeping child, the way the recorder starts ffmpeg, writes
// the child's process id into the file RAVIK_TEST_PID_FILE names and sleeps.
void start_sleeping_child() {
  SetEnvironmentVariableW(L"RAVIK_TEST_CHILD", L"sleep");
  platform::ChildProcess child = platform::ChildProcess::start({platform::executable_path()}, {});
  std::FILE* file = _wfopen(_wgetenv(L"RAVIK_TEST_PID_FILE"), L"w");
  std::fprintf(file, "%lld", static_cast<long long>(child.pid()));
  std::fclose(file);
  Sleep(120'000);
}

// Runs the helper role named by RAVIK_TEST_CHILD, if any, before the tests start, and ends
// the process with its result.
struct ChildRole {
  ChildRole() {
    auto role = platform::env_var(ROLE_VARIABLE);
    if (!role) return;
    UINT status = 0;
    if (*role == "print_arguments") {
      print_arguments();
    } else if (*role == "sleep") {
      Sleep(120'000);
    } else if (*role == "fail") {
      write_out(STD_ERROR_HANDLE, "kaput: ş");
      status = 3;
    } else if (*role == "take_guard") {
      status = platform::hold_single_instance("ravik-test-guard") ? 0 : 7;
    } else if (*role == "parent") {
      start_sleeping_child();
    }
    ExitProcess(status);
  }
} child_role;

std::vector<std::string> split_at_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t nul; (nul = text.find('\0', start)) != std::string::npos; start = nul + 1)
    parts.push_back(text.substr(start, nul - start));
  return parts;
}

// This program's arguments as a child in the given role sees them.
std::vector<std::string> arguments_seen_by_child(const std::vector<std::string>& args) {
  ravik_test::ScopedEnv role(ROLE_VARIABLE, "print_arguments");
  std::vector<std::string> argv{platform::executable_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ChildOptions options;
  options.stdout_mode = platform::StdStream::pipe;
  platform::ChildProcess child = platform::ChildProcess::start(argv, options);
  std::string out = child.take_stdout().read_to_end();
  EXPECT_EQ(child.wait(), 0);
  return split_at_nul(out);
}

TEST(WindowsChildProcess, ArgumentsArriveUnchanged) {
  const std::vector<std::vector<std::string>> cases = {
      {"plain"},
      {""},
      {"two words", "tab\there"},
      {"quote\"inside", "\"", "\"\""},
      {"trailing backslash\\", "C:\\Program Files\\", "\\\\server\\share\\"},
      {"backslashes\\\\\"then quote", "a\\\\b", "\\\"", "end\\\\"},
      {"Ekran yazısı — şəkil ğ ü ö ç", "-i", "C:\\Videolar\\Ekran 01.mp4"},
      {"", "", "between empties", ""},
  };
  for (const auto& args : cases) EXPECT_EQ(arguments_seen_by_child(args), args);
}

TEST(WindowsChildProcess, MissingProgramIsAWindowsError) {
  EXPECT_THROW(
      {
        try {
          platform::ChildProcess::start({"C:\\no such folder\\ravik_missing.exe"}, {});
        } catch (const platform::ProcessError& error) {
          EXPECT_EQ(std::string(error.what()).rfind("[WinError ", 0), 0u) << error.what();
          throw;
        }
      },
      platform::ProcessError);
}

// A parent that is killed takes its children with it (the job the children run in dies with
// its last handle, the parent's): a capture never records on after the program has gone.
TEST(WindowsChildProcess, ChildEndsWhenItsParentIsKilled) {
  ravik_test::TempFolder folder;
  const std::string pid_file = folder.file("pid.txt");
  ravik_test::ScopedEnv role(ROLE_VARIABLE, "parent");
  ravik_test::ScopedEnv pid_file_name("RAVIK_TEST_PID_FILE", pid_file);
  // Started directly, outside this test program's own job, as a user starts the program.
  std::wstring command_line = L"\"" + platform::win32::widen(platform::executable_path()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION parent{};
  ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &parent));
  CloseHandle(parent.hThread);
  DWORD child_pid = 0;
  for (int i = 0; i < 300 && child_pid == 0; ++i) {
    Sleep(100);
    if (std::FILE* file = _wfopen(_wgetenv(L"RAVIK_TEST_PID_FILE"), L"r")) {
      unsigned long pid = 0;
      if (std::fscanf(file, "%lu", &pid) == 1) child_pid = pid;
      std::fclose(file);
    }
  }
  ASSERT_NE(child_pid, 0u) << "the parent did not start its child";
  HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, child_pid);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "child runs";

  TerminateProcess(parent.hProcess, 9);
  WaitForSingleObject(parent.hProcess, 30'000);
  CloseHandle(parent.hProcess);
  EXPECT_EQ(WaitForSingleObject(child, 30'000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the child outlived its killed parent";
  TerminateProcess(child, 1);
  CloseHandle(child);
}

TEST(WindowsRun, ErrorOutputOfAFailingChildIsTheError) {
  ravik_test::ScopedEnv role(ROLE_VARIABLE, "fail");
  ravik_core::CommandResult result = ravik_core::run({platform::executable_path()});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "kaput: ş");
}

TEST(WindowsRun, ChildOverItsTimeIsKilledAndReported) {
  ravik_test::ScopedEnv role(ROLE_VARIABLE, "sleep");
  const std::string self = platform::executable_path();
  DWORD started = GetTickCount();
  ravik_core::CommandResult result = ravik_core::run({self}, 1.0);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("timed out after 1"), std::string::npos) << result.error;
  // Killed, not waited for: far less than the two minutes the child sleeps.
  EXPECT_LT(GetTickCount() - started, 100'000u);
}

// What the user is told when ffmpeg.exe cannot be started: what to do, in Azerbaijani, and the
// system's code. A file that is there but no program is not "missing", whatever code Windows
// (ERROR_BAD_EXE_FORMAT) or Wine (ERROR_FILE_NOT_FOUND) gives for it.
TEST(WindowsRun, LaunchFailureSaysWhatToDoWithTheSystemsCode) {
  ravik_test::TempFolder folder;
  ravik_core::CommandResult missing = ravik_core::run({folder.file("ffmpeg.exe")});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "ffmpeg tapılmadı — proqramı yenidən quraşdırın. (kod: WinError 2)");

  ravik_test::write_file(platform::to_path(folder.file("ffmpeg.exe")),
                         "MZ but no program at all" + std::string(4096, '\0'));
  ravik_core::CommandResult garbage = ravik_core::run({folder.file("ffmpeg.exe"), "-version"});
  EXPECT_FALSE(garbage.ok);
  const std::string start = "ffmpeg.exe işə düşmədi — proqramı yenidən quraşdırın. (kod: WinError ";
  EXPECT_EQ(garbage.error.rfind(start, 0), 0u) << garbage.error;
  EXPECT_TRUE(garbage.error.ends_with(")")) << garbage.error;
}

TEST(WindowsSingleInstance, SecondProcessSeesTheGuardTaken) {
  ravik_test::ScopedEnv role(ROLE_VARIABLE, "take_guard");
  auto child_status = [] {
    platform::ChildProcess child = platform::ChildProcess::start({platform::executable_path()}, {});
    return child.wait();
  };
  // Nobody holds it yet: a child takes it, and lets it go when it ends.
  EXPECT_EQ(child_status(), 0);
  EXPECT_EQ(child_status(), 0);
  ASSERT_TRUE(platform::hold_single_instance("ravik-test-guard"));
  EXPECT_EQ(child_status(), 7);
}

}  // namespace
