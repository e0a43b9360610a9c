// zorvik-cli: the program's operations for scripts and tests.
#include <cstring>
#include <iostream>
#include <string_view>

#include "cli/commands.h"
#include "cli/console.h"

namespace {

using zorvik::cli::Args;

// One row of the dispatch table: the name matched against the first argument, the function it
// runs, and its line of usage text.
struct Command {
  const char* name;
  int (*run)(const Args&);
  const char* usage;
};

// The order here is the order of the help listing; names are compared exactly.
const Command kCommands[] = {
    {"table", zorvik::cli::run_table, "table   FILE [--sheet NAME] [--columns A:B]"},
    {"render", zorvik::cli::run_render, "render  --template T.docx --context C.json --out O.docx"},
    {"compose", zorvik::cli::run_compose,
     "compose --out O.docx [--no-page-breaks] A.docx B.docx [...]"},
    {"decline", zorvik::cli::run_decline, "decline [NAME ...]"},
    {"merge", zorvik::cli::run_merge,
     "merge   --template T --data D --name-column C --doc-type S --out DIR [--single VALUE]\n"
     "                     [--pdf] [--combine] [--folders TEXT] [--pdf-only]"},
    {"course", zorvik::cli::run_course,
     "course  --workbook W --templates DIR --out DIR [--date TEXT]"},
    {"legal", zorvik::cli::run_legal, "legal   --workbook W --templates DIR --out DIR"},
    {"clean", zorvik::cli::run_clean,
     "clean   --file W --out DIR [--column-duplicates] [--mixed-alphabets]\n"
     "                     [--multi-duplicates TEXT]"},
};

void print_help() {
  std::cout << "Usage: zorvik-cli COMMAND [ARGS...]\n\n"
               "Runs the operations of Zorvik without the window. Message boxes are printed\n"
               "as 'error: TITLE', 'warning: TITLE' or 'info: TITLE', the text, and an empty\n"
               "line. Exit status: 0 done, 1 an error was shown, 2 a usage error, 130 stopped\n"
               "by Ctrl+C (the documents finished before it stay).\n\n"
               "Commands:\n";
  for (const auto& command : kCommands) std::cout << "  zorvik-cli " << command.usage << "\n";
  std::cout << "\n  zorvik-cli --help | --version\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Unsynchronises the C++ streams from C stdio, so cout buffers on its own; the reporter flushes
  // after each message.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments = zorvik::cli::console::start(argc, argv);
  // With no command at all, the help is printed and the status is 2, as for a usage error.
  if (arguments.empty()) {
    print_help();
    return 2;
  }
  std::string_view name = arguments[0];
  if (name == "--help" || name == "-h" || name == "help") {
    print_help();
    return 0;
  }
  if (name == "--version") {
    std::cout << "zorvik-cli 2.6\n";
    return 0;
  }
  // The command name is dropped; each run_ function gets only its own arguments.
  Args args(arguments.begin() + 1, arguments.end());
  for (const auto& command : kCommands) {
    if (name == command.name) {
      // This is checked before parsing, so a "--help" anywhere among the arguments prints only
      // that command's usage line and nothing runs.
      for (const auto& arg : args) {
        if (arg == "--help") {
          std::cout << "Usage: zorvik-cli " << command.usage << "\n";
          return 0;
        }
      }
      // An exception that escapes a command becomes a generic error box with status 1 instead of
      // terminating the process.
      try {
        return command.run(args);
      } catch (const std::exception& e) {
        // Operations report their own failures; this is the last line of defence.
        std::cout << "error: Зорвик\n" << e.what() << "\n\n";
        return 1;
      }
    }
  }
  // Reached only when no table name matched; the unknown name stands in the command position of
  // the usage message.
  return zorvik::cli::usage_error(name, "unknown command");
}
