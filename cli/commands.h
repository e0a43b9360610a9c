// The subcommands of zorvik-cli. Each takes the arguments after its name and returns
// the process exit status: 0 done, 1 an error message was shown, 2 a usage error
// (explained on standard error), 130 stopped by Ctrl+C. Message boxes go to standard output through
// PrintingReporter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/reporter.h"

namespace zorvik::cli {

using Args = std::vector<std::string>;

// Prints every message as "error: TITLE" / "warning: TITLE" / "info: TITLE", the text,
// and one empty line, and remembers whether an error was shown. While an interruptible
// one exists, the first Ctrl+C (SIGINT) cancels its run at the next boundary and a
// second one ends the process at once; commands whose work is not cancellable leave
// Ctrl+C to end the process.
class PrintingReporter : public Reporter {
 public:
  enum class OnInterrupt { Cancel, EndProcess };
  explicit PrintingReporter(OnInterrupt on_interrupt = OnInterrupt::Cancel);
  ~PrintingReporter() override;
  PrintingReporter(const PrintingReporter&) = delete;
  PrintingReporter& operator=(const PrintingReporter&) = delete;

  void message(MessageKind kind, std::string_view title, std::string_view text) override;
  bool error_shown() const { return error_shown_; }
  // 130 when the run stopped for a cancel (as for a process ended by SIGINT), else 1
  // when an error was shown, else 0: a Ctrl+C after the run's last boundary lets it
  // finish, and its message and status say done.
  int exit_status() const { return stopped() ? 130 : error_shown_ ? 1 : 0; }

 private:
  bool error_shown_ = false;
  bool interruptible_ = false;
};

// Reports a usage error on standard error and returns 2.
int usage_error(std::string_view command, std::string_view problem);

// A tiny option parser shared by the subcommands: "--name value" pairs, "--flag"
// switches and positional arguments. Unknown options are usage errors.
struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name without "--", value
  const std::string* get(std::string_view name) const;
  bool has(std::string_view name) const;
};
// `with_value` lists the options that take a value, `switches` those that do not.
// Returns false (after reporting) on an unknown option or a missing value.
bool parse_args(std::string_view command, const Args& args,
                const std::vector<std::string_view>& with_value,
                const std::vector<std::string_view>& switches, ParsedArgs& out);

int run_table(const Args& args);
int run_render(const Args& args);
int run_compose(const Args& args);
int run_decline(const Args& args);
int run_merge(const Args& args);
int run_course(const Args& args);
int run_legal(const Args& args);
int run_clean(const Args& args);

}  // namespace zorvik::cli
