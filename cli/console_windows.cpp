// zorvik-cli's console on Windows: arguments read as UTF-16 and passed on as UTF-8, output
// in UTF-8 (code page 65001), Ctrl+C and Ctrl+Break through SetConsoleCtrlHandler.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include <atomic>
#include <cstdio>

#include "base/fs.h"
#include "cli/console.h"

namespace zorvik::cli::console {
namespace {

std::atomic<void (*)()> g_interrupt{nullptr};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI control_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (auto interrupt = g_interrupt.exchange(nullptr)) {
    interrupt();
    return TRUE;
  }
  ::ExitProcess(130);
}

}  // namespace

std::vector<std::string> start(int, char**) {
  ::SetConsoleOutputCP(CP_UTF8);
  // Output as written, "\n" line ends included, as on other systems: what the program
  // prints into a file is the same file everywhere.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::SetConsoleCtrlHandler(control_event, TRUE);
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(path_to_utf8(fs::path(wide[i])));
  ::LocalFree(wide);
  return args;
}

void on_interrupt(void (*interrupt)()) {
  g_interrupt.store(interrupt);
}

void release_interrupt() {
  g_interrupt.store(nullptr);
}

}  // namespace zorvik::cli::console
