#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "platform/command_line.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using Launch = ProcessError::Launch;

[[noreturn]] void throw_error(DWORD error, Launch launch) {
  throw ProcessError(win32::error_text(error), "WinError " + std::to_string(error), launch);
}

// A failure of a wait or a read.
[[noreturn]] void throw_last_error() {
  throw_error(GetLastError(), Launch::none);
}

// A failure while getting a child ready: the system's, not the program's.
[[noreturn]] void throw_setup_error() {
  throw_error(GetLastError(), Launch::system);
}

// Whether a start that failed with `error` was the program file's fault. Wine answers a file
// that is no program with "file not found": whether the file is there decides.
Launch launch_kind(DWORD error, const std::string& program) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return GetFileAttributesW(win32::widen(program).c_str()) == INVALID_FILE_ATTRIBUTES
                 ? Launch::program_missing
                 : Launch::not_a_program;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_BAD_FORMAT:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case 225:  // ERROR_VIRUS_INFECTED: a virus scanner holds the file
    case 226:  // ERROR_VIRUS_DELETED
    case 740:  // ERROR_ELEVATION_REQUIRED: the file asks to run as administrator
      return Launch::not_a_program;
    default:
      return Launch::system;
  }
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = nullptr;
};

HANDLE as_handle(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}
std::intptr_t as_value(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

// Our end of one of the child's streams as a pipe end; a closed one when the stream is no pipe.
template <class End>
End our_pipe(Handle& our_end) {
  return our_end.valid() ? End(as_value(our_end.release())) : End();
}

// The null device, inheritable, for streams the child should find empty or write into nothing.
Handle open_null_device() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!nul.valid()) throw_setup_error();
  return nul;
}

// A pipe whose child end alone is inheritable; ours stays private to this process.
struct Pipe {
  Handle child_end;
  Handle our_end;
};

Pipe make_pipe(bool child_reads) {
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) throw_setup_error();
  Pipe pipe{Handle(child_reads ? read_end : write_end), Handle(child_reads ? write_end : read_end)};
  if (!SetHandleInformation(pipe.child_end.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    throw_setup_error();
  return pipe;
}

// An attribute list that lets the child inherit exactly the given handles, so that pipes of
// children started at the same moment by other threads never leak into this one.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) throw_setup_error();
    initialised_ = true;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      throw_setup_error();
  }
  ~InheritList() {
    if (initialised_) DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool initialised_ = false;
};

// A job of the child's own. It kills its members when its last handle closes, and the only
// handle is this process's own (never inherited), which the system closes when the process
// ends, however it ends: a capture never records on after the program has gone. Whatever the
// child starts joins its job too, so that kill ends all of it (a wrapper's real ffmpeg
// included). Null when the system refuses the job; the child then runs outside one.
Handle make_child_job() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return Handle();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits))
    return Handle();
  return job;
}

// Puts the just-created, still suspended child into its job and lets it run; the job, or a
// null one when the child could not join (Windows 7 when this program already runs inside a
// job of its starter's): it runs all the same, since recording matters more than the clean-up.
Handle join_job_and_resume(const PROCESS_INFORMATION& info, bool end_with_program) {
  Handle job = end_with_program ? make_child_job() : Handle();
  if (job.valid() && !AssignProcessToJobObject(job.get(), info.hProcess)) job = Handle();
  if (ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
    DWORD error = GetLastError();
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    throw_error(error, Launch::system);
  }
  return job;
}

// How many processes of the job still run.
DWORD active_processes(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                 nullptr))
    return 0;
  return info.ActiveProcesses;
}

}  // namespace

// ---- pipe ends ----

std::size_t PipeReader::read(char* buffer, std::size_t size) {
  if (!is_open()) throw std::logic_error("read from a closed pipe");
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(as_handle(get()), buffer, chunk, &n, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
      throw_last_error();
    }
    // A child's zero-byte write arrives as an empty read; only a broken pipe is the end.
    if (n > 0 || chunk == 0) return n;
  }
}

bool PipeWriter::write_all(std::string_view bytes) {
  if (!is_open()) return false;
  while (!bytes.empty()) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(as_handle(get()), bytes.data(), chunk, &n, nullptr)) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

// ---- the child ----

struct ChildProcess::Impl {
  Handle process;
  Handle job;  // null when the child runs outside a job of its own
  std::atomic<bool> job_killed{false};

  // The exit status when the child has ended within `ms` milliseconds, and after a kill of its
  // job every other process of the job too (their files are closed only then).
  std::optional<int> wait_ms(DWORD ms) {
    const ULONGLONG deadline = ms == INFINITE ? ~0ULL : GetTickCount64() + ms;
    switch (WaitForSingleObject(process.get(), ms)) {
      case WAIT_OBJECT_0:
        break;
      case WAIT_TIMEOUT:
        return std::nullopt;
      default:
        throw_last_error();
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) throw_last_error();
    if (!job_killed) return static_cast<int>(code);
    // The job kills its members one by one: a moment at most.
    while (active_processes(job.get()) > 0) {
      if (GetTickCount64() >= deadline) return std::nullopt;
      Sleep(5);
    }
    return static_cast<int>(code);
  }
};

ChildProcess ChildProcess::start(const std::vector<std::string>& argv,
                                 const ChildOptions& options) {
  if (argv.empty()) throw std::invalid_argument("ChildProcess::start needs a program");
  Handle nul;
  auto child_stream = [&](StdStream mode, bool child_reads, Handle& our_end) -> HANDLE {
    if (mode == StdStream::null_device) {
      if (!nul.valid()) nul = open_null_device();
      return nul.get();
    }
    Pipe pipe = make_pipe(child_reads);
    our_end = std::move(pipe.our_end);
    return pipe.child_end.release();
  };
  Handle our_in, our_out, our_err;
  // The child ends of pipes are owned here until the child has been started.
  std::vector<Handle> child_pipe_ends;
  auto keep = [&](HANDLE h, StdStream mode) {
    if (mode == StdStream::pipe) child_pipe_ends.emplace_back(h);
    return h;
  };
  HANDLE in = keep(child_stream(options.stdin_mode, true, our_in), options.stdin_mode);
  HANDLE out = keep(child_stream(options.stdout_mode, false, our_out), options.stdout_mode);
  HANDLE err = keep(child_stream(options.stderr_mode, false, our_err), options.stderr_mode);

  std::vector<HANDLE> inherited{in};
  for (HANDLE h : {out, err})
    if (std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
  InheritList inherit(inherited);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in;
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err;
  startup.lpAttributeList = inherit.get();

  std::wstring command_line = win32::widen(windows_command_line(argv));
  std::wstring working_dir = win32::widen(options.working_dir);
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so that nothing it starts escapes the job either.
  if (!CreateProcessW(
          nullptr, command_line.data(), nullptr, nullptr, TRUE,
          options.windows_creation_flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, nullptr,
          working_dir.empty() ? nullptr : working_dir.c_str(), &startup.StartupInfo, &info)) {
    const DWORD error = GetLastError();
    throw_error(error, launch_kind(error, argv[0]));
  }
  Handle job = join_job_and_resume(info, options.end_with_program);
  CloseHandle(info.hThread);

  ImplPtr impl(new Impl);
  impl->process = Handle(info.hProcess);
  impl->job = std::move(job);
  return ChildProcess(std::move(impl), info.dwProcessId, our_pipe<PipeWriter>(our_in),
                      our_pipe<PipeReader>(our_out), our_pipe<PipeReader>(our_err));
}

void ChildProcess::ImplDeleter::operator()(Impl* impl) const {
  delete impl;
}

bool ChildProcess::running() {
  return !impl_->wait_ms(0).has_value();
}

std::optional<int> ChildProcess::exit_code() {
  return impl_->wait_ms(0);
}

std::optional<int> ChildProcess::wait_for(double timeout_s) {
  // INFINITE is 0xFFFFFFFF ms; longer waits are cut just below it (about 49 days).
  double ms = std::ceil(std::max(0.0, timeout_s) * 1000.0);
  DWORD limit = ms >= static_cast<double>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
  return impl_->wait_ms(limit);
}

int ChildProcess::wait() {
  return *impl_->wait_ms(INFINITE);
}

void ChildProcess::kill() {
  if (impl_->job.valid() && TerminateJobObject(impl_->job.get(), 1)) impl_->job_killed = true;
  // Fails harmlessly (access denied) when the child has already ended.
  TerminateProcess(impl_->process.get(), 1);
}

}  // namespace platform
