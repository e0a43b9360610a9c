// base/process.h on Windows: CreateProcessW with a quoted command line, no console
// window, only the handles meant for the program inherited, and a job object, so that a
// timeout ends the program and everything it started.
#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include "base/fs.h"
#include "base/process.h"
#include "base/system_io.h"

namespace zorvik {
namespace {

std::wstring wide(std::string_view text) {
  return path_from_utf8(text).native();
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quote_argument(const std::wstring& arg) {
  // Text with no blank, tab, line break or quote passes unquoted; an empty argument is quoted as
  // "" so that it still counts as one.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  // Each pass copies one run of backslashes and the character after it: `\\server\share\a b\`
  // becomes `"\\server\share\a b\\"`, and `quote"inside` becomes `"quote\"inside"`.
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      // Backslashes before the closing quote are doubled so they read back as themselves and do
      // not escape it.
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      // Before a quote, n backslashes become 2n plus one that escapes the quote: one backslash and
      // a quote give three backslashes and the quote.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

// Move-only owner of a system handle, closed on destruction; INVALID_HANDLE_VALUE is stored as
// nullptr so that one bool test covers both failure values the system calls return.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : h(std::exchange(other.h, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h = std::exchange(other.h, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (h) ::CloseHandle(h);
    h = nullptr;
  }
  explicit operator bool() const { return h != nullptr; }
};

// A handle a child may inherit as a standard handle; others may still read and write the file
// while it is open.
Handle inheritable_file(const wchar_t* name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return Handle(::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void write_log(const fs::path& log, std::string_view text) {
  Handle file(::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file) ::WriteFile(file.h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// A started program: its process and the job that holds it and its children.
struct Started {
  Handle process;
  Handle job;
};

// Starts `argv` with the three given handles as its standard input, output and errors.
std::optional<Started> start(const std::vector<std::string>& argv, HANDLE in, HANDLE out,
                             HANDLE err, DWORD* failure) {
  // A bare name is searched on PATH, and its absence gives ERROR_FILE_NOT_FOUND; a name with a
  // folder is used as given.
  fs::path program = path_from_utf8(argv[0]);
  if (!program.has_parent_path()) {
    auto found = find_on_path({argv[0]});
    if (!found) {
      *failure = ERROR_FILE_NOT_FOUND;
      return std::nullopt;
    }
    program = *found;
  }
  std::wstring command = quote_argument(program.native());
  for (std::size_t i = 1; i < argv.size(); ++i) command += L" " + quote_argument(wide(argv[i]));

  // Only these three handles reach the program, whatever other threads hold open.
  HANDLE inherited[3] = {in, out, err};
  std::size_t count = 3;
  // With output and errors on one handle, only the first two entries are listed, so no handle is
  // named twice.
  if (out == err) count = 2;
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
      !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
    *failure = ::GetLastError();
    return std::nullopt;
  }
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  info.StartupInfo.wShowWindow = SW_HIDE;
  info.StartupInfo.hStdInput = in;
  info.StartupInfo.hStdOutput = out;
  info.StartupInfo.hStdError = err;
  info.lpAttributeList = attributes;

  Started started;
  // Closing the last handle to this job ends every process in it, so dropping `job` ends what the
  // program left running; without a job the program still starts, and only it can be ended.
  started.job = Handle(::CreateJobObjectW(nullptr, nullptr));
  if (started.job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(started.job.h, JobObjectExtendedLimitInformation, &limits,
                              sizeof limits);
  }
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so nothing it starts can escape the job; inheriting must be
  // allowed for the handle list to take effect.
  BOOL ok = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                                 EXTENDED_STARTUPINFO_PRESENT,
                             nullptr, nullptr, &info.StartupInfo, &process);
  // Read before DeleteProcThreadAttributeList, which may change the last error.
  DWORD error = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  if (!ok) {
    *failure = error;
    return std::nullopt;
  }
  if (started.job) ::AssignProcessToJobObject(started.job.h, process.hProcess);
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  started.process = Handle(process.hProcess);
  return started;
}

// Waits for the program until `timeout`; past it, ends its job. The exit status, or -1.
int wait_for(Started& started, std::chrono::milliseconds timeout) {
  // Anything but the signalled process, a timeout or a failed wait, ends the job, then waits up to
  // five seconds for the process to go.
  DWORD waited = ::WaitForSingleObject(started.process.h, static_cast<DWORD>(timeout.count()));
  if (waited != WAIT_OBJECT_0) {
    if (started.job) {
      ::TerminateJobObject(started.job.h, 1);
    } else {
      ::TerminateProcess(started.process.h, 1);
    }
    ::WaitForSingleObject(started.process.h, 5000);
    return -1;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(started.process.h, &code);
  return static_cast<int>(code);
}

std::string describe(DWORD error) {
  wchar_t* text = nullptr;
  ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The system's message in UTF-8, its trailing line breaks cut, then the error number in
  // parentheses.
  std::string out = text ? path_to_utf8(fs::path(std::wstring(text))) : std::string();
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out + " (" + std::to_string(error) + ")";
}

// A running child whose standard input and output are pipes held here; its errors go to the log
// file.
class WindowsChild : public ChildProcess {
 public:
  WindowsChild(Started started, Handle to_child, Handle from_child)
      : started_(std::move(started)),
        to_child_(std::move(to_child)),
        from_child_(std::move(from_child)) {}

  ~WindowsChild() override { finish(std::chrono::seconds(5)); }

  bool write_line(std::string_view line) override {
    if (!to_child_) return false;
    std::string text(line);
    text += '\n';
    const char* p = text.data();
    std::size_t left = text.size();
    // A pipe write may take only part of the text; the rest goes in further calls, and a failed
    // call, as when the child has closed its input, gives false.
    while (left > 0) {
      DWORD written = 0;
      if (!::WriteFile(to_child_.h, p, static_cast<DWORD>(left), &written, nullptr)) return false;
      p += written;
      left -= written;
    }
    return true;
  }

  std::optional<std::string> read_line() override {
    // buffered_ is handed to next_line on every call; the reader gives the byte count, or -1 when
    // ReadFile fails, as it does once every write end of the pipe is closed.
    return next_line(buffered_, [this](char* chunk, std::size_t size) -> long long {
      DWORD n = 0;
      return ::ReadFile(from_child_.h, chunk, static_cast<DWORD>(size), &n, nullptr)
                 ? static_cast<long long>(n)
                 : -1;
    });
  }

  int finish(std::chrono::seconds timeout) override {
    // Input closes first, so a child that reads until the end of its input can finish within the
    // wait.
    to_child_.reset();
    // Later calls return the stored status without waiting again.
    if (!started_.process) return status_;
    status_ = wait_for(started_, timeout);
    // Handles are reset under the lock that kill() takes, so kill() never terminates a handle that
    // is being closed.
    std::lock_guard lock(mutex_);
    started_.process.reset();
    started_.job.reset();
    return status_;
  }

  // Ends the whole job where there is one, else the process alone; after finish() it does nothing.
  void kill() override {
    std::lock_guard lock(mutex_);
    if (started_.job) {
      ::TerminateJobObject(started_.job.h, 1);
    } else if (started_.process) {
      ::TerminateProcess(started_.process.h, 1);
    }
  }

 private:
  Started started_;
  Handle to_child_, from_child_;
  int status_ = -2;
  std::string buffered_;
  std::mutex mutex_;
};

}  // namespace

int run_program(const std::vector<std::string>& argv, const fs::path& log,
                std::chrono::seconds timeout) {
  // The program's output and errors share the log; input is NUL, so a program that reads gets the
  // end of input at once.
  Handle output = inheritable_file(log.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  Handle input = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
  if (!output || !input) return -2;
  DWORD failure = 0;
  auto started = start(argv, input.h, output.h, output.h, &failure);
  // The parent's copy closes right after start: write_log reopens the log sharing only reads,
  // which a writer still open here would refuse.
  output.reset();
  if (!started) {
    write_log(log, "cannot start " + argv[0] + ": " + describe(failure) + "\n");
    return -2;
  }
  // Started ends its job when destroyed, so processes the program left behind are ended after the
  // wait.
  return wait_for(*started, timeout);
}

std::unique_ptr<ChildProcess> start_child_process(const std::vector<std::string>& argv,
                                                  const fs::path& log) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr, child_out = nullptr;
  if (!::CreatePipe(&child_in, &to_child, &inherit, 0)) return nullptr;
  Handle child_in_h(child_in), to_child_h(to_child);
  if (!::CreatePipe(&from_child, &child_out, &inherit, 0)) return nullptr;
  Handle from_child_h(from_child), child_out_h(child_out);
  // Our ends stay ours.
  ::SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
  Handle errors = inheritable_file(log.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  if (!errors) return nullptr;
  DWORD failure = 0;
  auto started = start(argv, child_in, child_out, errors.h, &failure);
  // Our copies of the child's pipe ends close on return; once the child exits, no write end
  // remains and read_line sees the end of output.
  if (!started) return nullptr;
  return std::make_unique<WindowsChild>(std::move(*started), std::move(to_child_h),
                                        std::move(from_child_h));
}

// Each name is tried in every PATH folder in order, as given and then with ".exe", and empty
// entries are skipped: with PATH "C:\a;;C:\b" and "tool", the checks are C:\a\tool, C:\a\tool.exe,
// C:\b\tool, C:\b\tool.exe.
std::optional<fs::path> find_on_path(const std::vector<std::string_view>& names) {
  const wchar_t* path = ::_wgetenv(L"PATH");
  if (!path) return std::nullopt;
  for (std::string_view name : names) {
    std::wstring_view dirs = path;
    while (!dirs.empty()) {
      std::size_t semicolon = dirs.find(L';');
      std::wstring_view dir = dirs.substr(0, semicolon);
      dirs =
          semicolon == std::wstring_view::npos ? std::wstring_view() : dirs.substr(semicolon + 1);
      if (dir.empty()) continue;
      for (const char* extension : {"", ".exe"}) {
        fs::path candidate =
            fs::path(std::wstring(dir)) / path_from_utf8(std::string(name) + extension);
        if (sys::is_executable(candidate)) return candidate;
      }
    }
  }
  return std::nullopt;
}

}  // namespace zorvik
