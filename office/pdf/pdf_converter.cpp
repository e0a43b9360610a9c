/*
 * Runs LibreOffice once per batch in a scratch folder: convert_to links or copies each source in
 * under a numbered name, starts the suite with a throw-away profile and an argument vector, then
 * looks in the output folder for each numbered result and copies it over its target. Jobs whose
 * result is missing or empty are collected and reported together after every other result has been
 * placed. file_url builds the profile URL that the suite's arguments need, and tail_of adds the
 * end of the suite's log to messages.
 */
#include "office/pdf/pdf_converter.h"

#include <fmt/format.h>

#include <cctype>
#include <cstring>

#include "base/fs.h"
#include "base/process.h"
#include "base/system_io.h"

namespace zorvik::pdf {

namespace {

// The last 600 bytes of the suite's log, for error messages; an unreadable log gives an empty
// string instead of a second error.
std::string tail_of(const fs::path& log) {
  std::string text;
  try {
    text = read_file(log);
  } catch (const Error&) {
    return {};
  }
  if (text.size() > 600) text = "…" + text.substr(text.size() - 600);
  return text;
}

}  // namespace

// Reads the whole file and writes it through write_file_atomically; the scratch copy stays where
// it is.
void place_converted(const fs::path& from, const fs::path& to) {
  std::string bytes = read_file(from);
  write_file_atomically(to, bytes);
}

std::string file_url(const fs::path& path) {
  std::string text = path_to_utf8(fs::absolute(path));
  for (char& c : text)
    if (c == '\\') c = '/';
  std::string url = "file://";
  if (!text.empty() && text[0] != '/') url += '/';  // C:/… on Windows
  // Unreserved ASCII bytes plus '/' and ':' are kept; every other byte, each byte of a multibyte
  // UTF-8 character included, becomes %XX, e.g. a space gives %20 and the two bytes D0 9F give
  // %D0%9F.
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    // The c < 0x80 test keeps std::isalnum from passing bytes above ASCII that a locale might
    // count as letters.
    if (c < 0x80 && (std::isalnum(c) || std::strchr("/-._~:", c) != nullptr)) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

OfficeConverter::OfficeConverter(fs::path program, std::chrono::seconds timeout)
    : program_(std::move(program)), timeout_(timeout) {}

bool OfficeConverter::available() const {
  return !program_.empty() && sys::is_executable(program_);
}

void OfficeConverter::convert(const std::vector<ConversionJob>& jobs) {
  convert_to(jobs, "pdf");
}

void OfficeConverter::convert_to(const std::vector<ConversionJob>& jobs,
                                 const std::string& filter) {
  // An empty batch returns before the program is checked, so it never fails, even with no suite
  // installed.
  if (jobs.empty()) return;
  if (!available())
    throw ConversionError(
        fmt::format("the office program '{}' cannot be run", path_to_utf8(program_)));
  // "txt:Text" gives "txt" and "pdf" stays "pdf": the extension every expected output has.
  std::string extension = filter.substr(0, filter.find(':'));
  TempDir work("zorvik-pdf");
  fs::path in = work.path() / "in", out = work.path() / "out", profile = work.path() / "profile";
  zorvik::create_directories(in);
  zorvik::create_directories(out);
  // Inputs go in under plain numbered names: outputs are named after their inputs, so
  // two sources with one name cannot collide, and no file name reaches the suite.
  std::vector<std::string> argv = {path_to_utf8(program_),
                                   "-env:UserInstallation=" + file_url(profile),
                                   "--headless",
                                   "--norestore",
                                   "--nolockcheck",
                                   "--convert-to",
                                   filter,
                                   "--outdir",
                                   path_to_utf8(out)};
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::error_code ec;
    // A relative source is made absolute so that the link, which sits inside the scratch folder,
    // still points at it.
    fs::path source = fs::absolute(jobs[i].source, ec);
    if (!fs::is_regular_file(source, ec))
      throw FileSystemError(FsFailure::PathNotFound, path_to_utf8(jobs[i].source),
                            "no document to convert: '" + path_to_utf8(jobs[i].source) + "'");
    std::string ext = path_to_utf8(jobs[i].source.extension());
    // Job 3 with source report.odt becomes in/3.odt; a source without an extension is named as
    // .docx.
    fs::path link = in / path_from_utf8(std::to_string(i) + (ext.empty() ? ".docx" : ext));
    // A symbolic link avoids copying; where one cannot be made the file is copied instead, and
    // only when both fail is an error thrown.
    fs::create_symlink(source, link, ec);
    if (ec) fs::copy_file(source, link, ec);
    if (ec) throw_fs_error(sys::errno_of(ec), path_to_utf8(jobs[i].source), "cannot read");
    argv.push_back(path_to_utf8(link));
  }
  // The checks below take -2 as "could not start" and -1 as "ran past the timeout"; any other
  // status is the program's own exit status.
  int status = run_program(argv, work.path() / "log.txt", timeout_);
  if (status == -2)
    throw ConversionError(
        fmt::format("cannot start the office program: {}", tail_of(work.path() / "log.txt")));
  if (status == -1)
    throw ConversionError(
        fmt::format("the office program did not finish within {} s", timeout_.count()));
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // Output i is named after input i, e.g. in/3.odt gives out/3.pdf, which ties each result back
    // to its job.
    fs::path made = out / (std::to_string(i) + "." + extension);
    std::error_code ec;
    // A missing or empty output fails only that job; the rest are still placed.
    if (!fs::is_regular_file(made, ec) || fs::file_size(made, ec) == 0) {
      failed.push_back(path_to_utf8(jobs[i].source));
      continue;
    }
    place_converted(made, jobs[i].target);
  }
  if (!failed.empty()) {
    std::string names;
    for (const auto& f : failed) names += (names.empty() ? "'" : ", '") + f + "'";
    // The log tail is added only for a non-zero exit status, e.g. "made no pdf of 'a.docx',
    // 'b.docx'" with nothing more when the suite exited 0.
    throw ConversionError(fmt::format("the office program (exit status {}) made no {} of {}{}{}",
                                      status, extension, names, status != 0 ? ": " : "",
                                      status != 0 ? tail_of(work.path() / "log.txt") : ""));
  }
}

void NoConverter::convert(const std::vector<ConversionJob>& jobs) {
  throw ConversionError("no office program to convert documents to PDF is installed");
}

}  // namespace zorvik::pdf
