// Starting other programs: one interface, an implementation per platform
// (process_posix.cpp, process_windows.cpp).
//
// A program is always started from an argument vector, never through a shell, so no
// text of ours or of the user's can change what runs. It gets no console window, an
// empty standard input unless it is a session, and its output goes to a log file.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

namespace fs = std::filesystem;

// Runs `argv` (argv[0] a program path, or a name found on PATH) with standard output
// and errors written to `log`, and waits for it. Returns its exit status; -1 after ending
// it and everything it started when it outlived `timeout`; -2 when it could not be
// started (`log` then says why).
int run_program(const std::vector<std::string>& argv, const fs::path& log,
                std::chrono::seconds timeout);

// A program we talk to by lines: its standard input and output are pipes to us, its
// errors go to a log file. Going away, it closes the program's input and, when the
// program has not ended within a few seconds, ends it.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;

  // Sends one line (a newline is added). False when the program no longer reads.
  virtual bool write_line(std::string_view line) = 0;

  // The next line the program wrote, without its line end; nullopt once its output has
  // ended (it exited, or kill() ended it).
  virtual std::optional<std::string> read_line() = 0;

  // Closes its input and waits for it to end: its exit status, or -1 after ending it when
  // it outlived `timeout`.
  virtual int finish(std::chrono::seconds timeout) = 0;

  // Ends it and everything it started, now; safe from another thread.
  virtual void kill() = 0;
};

// Starts `argv` as a ChildProcess; nullptr when it cannot be started.
std::unique_ptr<ChildProcess> start_child_process(const std::vector<std::string>& argv,
                                                  const fs::path& log);

// The next line of a program's output: taken from `buffer`, which `read` refills (it
// returns the count of bytes it put into the chunk, 0 or less at the end). The line comes
// without its end ("\n" or "\r\n"); at the end, the unfinished rest, then nullopt.
std::optional<std::string> next_line(std::string& buffer,
                                     const std::function<long long(char*, std::size_t)>& read);

// The first of `names` found as a runnable file in the folders of PATH (on Windows also
// with ".exe" added).
std::optional<fs::path> find_on_path(const std::vector<std::string_view>& names);

}  // namespace zorvik
