// zorvik-cli's console on POSIX systems: arguments are UTF-8 already; Ctrl+C is SIGINT.
#include <atomic>
#include <csignal>

#include "cli/console.h"

namespace zorvik::cli::console {
namespace {

std::atomic<void (*)()> g_interrupt{nullptr};

extern "C" void interrupted(int) {
  std::signal(SIGINT, SIG_DFL);  // a second Ctrl+C ends the process
  if (auto interrupt = g_interrupt.exchange(nullptr)) interrupt();
}

}  // namespace

std::vector<std::string> start(int argc, char** argv) {
  // A program started in the background by a shell without job control inherits SIGINT
  // ignored; Ctrl+C (or kill -INT) must still end it, from the first moment.
  std::signal(SIGINT, SIG_DFL);
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void on_interrupt(void (*interrupt)()) {
  g_interrupt.store(interrupt);
  std::signal(SIGINT, interrupted);
}

void release_interrupt() {
  std::signal(SIGINT, SIG_DFL);
  g_interrupt.store(nullptr);
}

}  // namespace zorvik::cli::console
