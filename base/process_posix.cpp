// base/process.h on Linux and other POSIX systems: posix_spawnp into a process group of
// its own, so that a timeout ends the program and everything it started.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "base/process.h"
#include "base/system_io.h"

// The environment handed unchanged to every spawned program.
extern char** environ;

namespace zorvik {
namespace {

// posix_spawnp wants a null-terminated array of mutable pointers; these point into the strings of
// `argv`, so the array is good only while `argv` lives unchanged.
std::vector<char*> c_args(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

// Spawns `argv` in a new process group with the given descriptors as its standard input,
// output and errors (-1: leave it to `log_path`, or /dev/null for input). Returns the
// process id, or -1 with errno set.
pid_t spawn(const std::vector<std::string>& argv, int in, int out, const fs::path& log_path) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Group 0 makes a new process group whose id is the child's pid, the group that kill(-pid)
  // targets; SIGPIPE and SIGINT are reset to default and the mask is cleared, so the child
  // inherits neither this process's handling nor a blocked mask.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  if (in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  // Order matters: fd 2 is opened on the log before fd 1 is duplicated from it, so with no `out`
  // both streams share the truncated log.
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  } else {
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
  }
  pid_t pid = -1;
  std::vector<char*> args = c_args(argv);
  int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  return pid;
}

int exit_status(int status) {
  // A program ended by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for `pid` until `deadline`; past it, ends its process group. The exit status, or
// -1 when it had to be ended.
int wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  // Polls with WNOHANG, sleeping 20, 40, 80, 160, then 320 ms each time, since doubling stops once
  // the pause reaches 200 or more.
  auto pause = std::chrono::milliseconds(20);
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return exit_status(status);
    if (done < 0 && errno != EINTR) return -2;
    // Past the deadline the whole group gets SIGKILL, and the blocking wait reaps the child so it
    // does not stay a zombie.
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(200)) pause *= 2;
  }
}

class PosixChild : public ChildProcess {
 public:
  PosixChild(pid_t pid, int to_child, int from_child)
      : pid_(pid), to_child_(to_child), from_child_(from_child) {}

  // Going away closes the program's input, so one reading to the end can exit, and ends its group
  // if it is still running after five seconds.
  ~PosixChild() override {
    if (pid_ > 0) finish(std::chrono::seconds(5));
    if (from_child_ >= 0) ::close(from_child_);
  }

  bool write_line(std::string_view line) override {
    if (to_child_ < 0) return false;
    std::string text(line);
    text += '\n';
    // A program that has gone away would raise SIGPIPE: keep it from this thread and
    // take the write's EPIPE instead.
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    int failed = sys::write_all(to_child_, text);
    // The blocked SIGPIPE stays pending after EPIPE; it is drained with zero-timeout waits before
    // the old mask returns, or it would be delivered then.
    if (failed == EPIPE) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_signal, nullptr, &now) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return failed == 0;
  }

  std::optional<std::string> read_line() override {
    return next_line(buffered_, [this](char* chunk, std::size_t size) -> long long {
      return sys::read_some(from_child_, chunk, size);
    });
  }

  int finish(std::chrono::seconds timeout) override {
    if (to_child_ >= 0) {
      ::close(to_child_);
      to_child_ = -1;
    }
    // Once waited for, the saved status is returned again.
    if (pid_ <= 0) return status_;
    status_ = wait_until(pid_, std::chrono::steady_clock::now() + timeout);
    pid_ = -1;
    return status_;
  }

  void kill() override {
    std::lock_guard lock(kill_mutex_);
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
  }

 private:
  pid_t pid_;
  int to_child_, from_child_;
  // -2 until finish() has waited for the program.
  int status_ = -2;
  std::string buffered_;
  std::mutex kill_mutex_;
};

}  // namespace

int run_program(const std::vector<std::string>& argv, const fs::path& log,
                std::chrono::seconds timeout) {
  pid_t pid = spawn(argv, -1, -1, log);
  if (pid < 0) {
    // errno is saved before further calls can change it; the reason replaces the log's contents.
    int saved = errno;
    std::string why = "cannot start " + argv[0] + ": " + std::strerror(saved) + "\n";
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      sys::write_all(fd, why);
      ::close(fd);
    }
    return -2;
  }
  return wait_until(pid, std::chrono::steady_clock::now() + timeout);
}

std::unique_ptr<ChildProcess> start_child_process(const std::vector<std::string>& argv,
                                                  const fs::path& log) {
  int to_child[2], from_child[2];
  // O_CLOEXEC keeps these ends out of other spawned programs; the dup2 in spawn gives the child
  // its own copies without the flag.
  if (::pipe2(to_child, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return nullptr;
  }
  // Our copies of the child's ends are closed whether or not the spawn worked; a kept write end of
  // from_child would keep read_line from ever seeing the end of output.
  pid_t pid = spawn(argv, to_child[0], from_child[1], log);
  ::close(to_child[0]);
  ::close(from_child[1]);
  if (pid < 0) {
    ::close(to_child[1]);
    ::close(from_child[0]);
    return nullptr;
  }
  return std::make_unique<PosixChild>(pid, to_child[1], from_child[0]);
}

std::optional<fs::path> find_on_path(const std::vector<std::string_view>& names) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  for (std::string_view name : names) {
    // Empty PATH entries are skipped, not taken as the current folder; each name is tried in every
    // folder before the next name.
    std::string_view dirs = path;
    while (!dirs.empty()) {
      std::size_t colon = dirs.find(':');
      std::string_view dir = dirs.substr(0, colon);
      dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
      if (dir.empty()) continue;
      fs::path candidate = fs::path(std::string(dir)) / std::string(name);
      if (sys::is_executable(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace zorvik
