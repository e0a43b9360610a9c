/*
 * Keeps one process-wide error log behind a mutex. open truncates the file and remembers its path.
 * log_failure appends one formatted record per call by reopening the file. failure_text adds the
 * log's path to a user message while the log is open. Records are dropped silently until an open
 * succeeds, and again after close.
 */
#include "run/error_log.h"

#include <ctime>
#include <fstream>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"
#include "base/fs.h"
#include "base/system_io.h"

namespace zorvik::error_log {
namespace {

std::mutex g_mutex;
std::filesystem::path g_path;
// True only after an open whose file could be created; close clears it.
bool g_open = false;

}  // namespace

bool open(const std::filesystem::path& path) {
  std::lock_guard lock(g_mutex);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  g_path = path;
  // The path is kept even when opening failed, but g_open stays false, so every later record is
  // dropped and failure_text shows no path.
  g_open = static_cast<bool>(out);
  return g_open;
}

void close() {
  std::lock_guard lock(g_mutex);
  g_open = false;
}

std::string bare_function_name(const char* function_name) {
  std::string_view name(function_name);
  // Drop the parameter list, then the return type and qualifiers.
  if (auto paren = name.find('('); paren != std::string_view::npos) name = name.substr(0, paren);
  if (auto space = name.rfind(' '); space != std::string_view::npos) name = name.substr(space + 1);
  if (auto colons = name.rfind("::"); colons != std::string_view::npos)
    name = name.substr(colons + 2);
  return std::string(name);
}

std::string format_header(int hour, int minute, int second, const std::source_location& where) {
  std::string file = std::filesystem::path(where.file_name()).stem().string();
  return fmt::format("{:02}:{:02}:{:02} - {} - ERROR - {}: {} - AN ERROR HAS OCCURRED", hour,
                     minute, second, file, bare_function_name(where.function_name()), where.line());
}

void log_failure(const std::exception* failure, std::source_location where) {
  std::tm local = sys::local_time(std::time(nullptr));
  std::string record = format_header(local.tm_hour, local.tm_min, local.tm_sec, where) + "\n";
  record += "Traceback:\n";
  if (const auto* error = dynamic_cast<const Error*>(failure)) {
    record +=
        fmt::format("  raised at {}:{} in {}\n", error->where().file_name(), error->where().line(),
                    bare_function_name(error->where().function_name()));
    record += fmt::format("{}: {}\n", error->kind(), error->what());
  } else if (failure != nullptr) {
    record += fmt::format("{}\n", failure->what());
  }
  // The record is built before the lock is taken, so formatting stays outside it; the file is
  // reopened in append mode for each record.
  std::lock_guard lock(g_mutex);
  if (!g_open) return;
  std::ofstream out(g_path, std::ios::binary | std::ios::app);
  out << record;
}

std::string failure_text(std::string_view text, const std::exception* failure) {
  std::string out(text);
  if (failure != nullptr) {
    std::string_view cause = failure->what();
    cause = cause.substr(0, cause.find('\n'));
    if (!cause.empty()) out += fmt::format("\nПричина: {}", cause);
  }
  std::lock_guard lock(g_mutex);
  if (g_open) out += "\nФайл журнала: " + path_to_utf8(g_path);
  return out;
}

}  // namespace zorvik::error_log
