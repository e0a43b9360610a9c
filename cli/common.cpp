/*
 * Prints the commands' message boxes and usage errors, and parses their options. A
 * PrintingReporter built for Cancel stores itself in a process-wide atomic and hooks cancel_run
 * into the console's Ctrl+C handling until its destructor undoes both. One built for EndProcess
 * does neither, which leaves Ctrl+C to end the process.
 */
#include <atomic>
#include <cstdio>
#include <iostream>

#include "cli/commands.h"
#include "cli/console.h"

namespace zorvik::cli {
namespace {

// The reporter the first Ctrl+C cancels.
std::atomic<Reporter*> g_interruptible{nullptr};

// May run inside a signal handler, so it only reads the atomic pointer and forwards to that
// reporter.
void cancel_run() {
  if (Reporter* reporter = g_interruptible.load()) reporter->cancel();
}

}  // namespace

PrintingReporter::PrintingReporter(OnInterrupt when_interrupted)
    : interruptible_(when_interrupted == OnInterrupt::Cancel) {
  if (!interruptible_) return;
  g_interruptible.store(this);
  console::on_interrupt(cancel_run);
}

// The hook is released first, so from here on a Ctrl+C ends the process instead of reaching a
// reporter that is being destroyed.
PrintingReporter::~PrintingReporter() {
  if (!interruptible_) return;
  console::release_interrupt();
  g_interruptible.store(nullptr);
}

void PrintingReporter::message(MessageKind kind, std::string_view title, std::string_view text) {
  if (kind == MessageKind::Error) error_shown_ = true;
  std::cout << message_kind_name(kind) << ": " << title << '\n' << text << "\n\n";
  // Flushed after each message because cout is unsynchronised, and a process ended by a second
  // Ctrl+C does not flush its buffers.
  std::cout.flush();
}

int usage_error(std::string_view command, std::string_view problem) {
  std::cerr << "zorvik-cli " << command << ": " << problem << "\n"
            << "Try 'zorvik-cli --help'.\n";
  return 2;
}

const std::string* ParsedArgs::get(std::string_view name) const {
  for (const auto& [key, value] : options)
    if (key == name) return &value;
  return nullptr;
}

bool ParsedArgs::has(std::string_view name) const {
  return get(name) != nullptr;
}

bool parse_args(std::string_view command, const Args& args,
                const std::vector<std::string_view>& with_value,
                const std::vector<std::string_view>& switches, ParsedArgs& out) {
  auto listed = [](const std::vector<std::string_view>& list, std::string_view name) {
    for (auto item : list)
      if (item == name) return true;
    return false;
  };
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Arguments shorter than three characters, arguments not starting with "--", and everything
    // after a bare "--" are positional; the "--" itself is dropped.
    if (options_done || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      if (arg == "--") {
        options_done = true;
        continue;
      }
      out.positional.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool inline_value = false;
    // Splits at the first '=': "--out=a=b" gives name "out" and value "a=b".
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inline_value = true;
    }
    if (listed(with_value, name)) {
      if (!inline_value) {
        if (i + 1 >= args.size()) {
          usage_error(command, "option --" + name + " needs a value");
          return false;
        }
        // The next argument is taken as the value even if it starts with "--".
        value = args[++i];
      }
      out.options.emplace_back(name, value);
    } else if (listed(switches, name) && !inline_value) {
      out.options.emplace_back(name, "");
    } else {
      usage_error(command, "unknown option --" + name);
      return false;
    }
  }
  return true;
}

}  // namespace zorvik::cli
