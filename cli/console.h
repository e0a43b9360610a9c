// The console of zorvik-cli: its arguments, its output, and Ctrl+C. One interface, an
// implementation per platform (console_posix.cpp, console_windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace zorvik::cli::console {

// Sets the console up (UTF-8 output on Windows) and returns the arguments after the
// program's name as UTF-8 text.
std::vector<std::string> start(int argc, char** argv);

// Until release_interrupt(), the first Ctrl+C calls `interrupt`, which may only do what a
// signal handler may (set an atomic flag); a second one ends the process at once, with
// status 130 as a shell reports a process ended by Ctrl+C. Without a hook, Ctrl+C ends
// the process that way.
void on_interrupt(void (*interrupt)());
void release_interrupt();

}  // namespace zorvik::cli::console
