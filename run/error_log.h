// The program's error log, "error.log" in the working directory.
//
// open() empties or creates the file at start. Each record is one line of five fields
// joined by " - ": time HH:MM:SS, the source file name without extension, the level,
// "function: line", and the message; the failure's trace (its kind, message and the
// place it was thrown) follows on the next lines. Every record the program writes is
// of level ERROR with the message "AN ERROR HAS OCCURRED".
#pragma once

#include <exception>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace zorvik::error_log {

// Empties or creates the log at `path`; later records go there. Returns false when
// the file cannot be written (records are then dropped).
bool open(const std::filesystem::path& path);

// Stops writing records (for tests).
void close();

// Writes one ERROR record for `failure` (may be null for a failure without an
// exception), as seen at `where`: the place that logs, normally the operation's top.
void log_failure(const std::exception* failure,
                 std::source_location where = std::source_location::current());

// The text of the box for a failure nobody foresaw: `text` (the operation's own words),
// then a line with the failure's cause (the first line of what(), when there is one), then,
// when the log is being written, a line with the log's full path, so that the user can
// find it (an installed program keeps it far from the working folder).
std::string failure_text(std::string_view text, const std::exception* failure);

// The record's first line for a given time and place; exposed for tests.
std::string format_header(int hour, int minute, int second, const std::source_location& where);

// "generate_docs_from_template" from "void zorvik::generate_docs_from_template(const ...)".
std::string bare_function_name(const char* function_name);

}  // namespace zorvik::error_log
