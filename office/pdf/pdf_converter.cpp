#include "office/pdf/pdf_converter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/fs.h"

namespace zorvik::pdf {

namespace {

// Runs `argv` in its own process group with standard output and error sent to `log`.
// Returns the exit status, or -1 after killing it when it outlived `timeout`.
int run_program(const std::vector<std::string>& argv, const fs::path& log,
                std::chrono::seconds timeout) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0)
    throw ConversionError(fmt::format("cannot start {}: {}", argv[0], std::strerror(errno)));
  if (pid == 0) {
    ::setpgid(0, 0);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::milliseconds(20);
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return -2;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(200)) pause *= 2;
  }
}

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

// Moves `from` to `to`, replacing it; across file systems by copying.
void place(const fs::path& from, const fs::path& to) {
  std::string bytes = read_file(from);
  write_file_atomically(to, bytes);
}

}  // namespace

OfficeConverter::OfficeConverter(fs::path program, std::chrono::seconds timeout)
    : program_(std::move(program)), timeout_(timeout) {}

bool OfficeConverter::available() const {
  return !program_.empty() && ::access(program_.c_str(), X_OK) == 0;
}

void OfficeConverter::convert(const std::vector<ConversionJob>& jobs) {
  convert_to(jobs, "pdf");
}

void OfficeConverter::convert_to(const std::vector<ConversionJob>& jobs,
                                 const std::string& filter) {
  if (jobs.empty()) return;
  if (!available())
    throw ConversionError(
        fmt::format("the office program '{}' cannot be run", path_to_utf8(program_)));
  std::string extension = filter.substr(0, filter.find(':'));
  TempDir work("zorvik-pdf");
  fs::path in = work.path() / "in", out = work.path() / "out", profile = work.path() / "profile";
  zorvik::create_directories(in);
  zorvik::create_directories(out);
  // Inputs go in under plain numbered names: outputs are named after their inputs, so
  // two sources with one name cannot collide, and no file name reaches the suite.
  std::vector<std::string> argv = {path_to_utf8(program_),
                                   "-env:UserInstallation=file://" + path_to_utf8(profile),
                                   "--headless",
                                   "--norestore",
                                   "--nolockcheck",
                                   "--convert-to",
                                   filter,
                                   "--outdir",
                                   path_to_utf8(out)};
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::error_code ec;
    fs::path source = fs::absolute(jobs[i].source, ec);
    if (!fs::is_regular_file(source, ec))
      throw FileSystemError(FsFailure::PathNotFound, path_to_utf8(jobs[i].source),
                            "no document to convert: '" + path_to_utf8(jobs[i].source) + "'");
    std::string ext = jobs[i].source.extension().string();
    fs::path link = in / (std::to_string(i) + (ext.empty() ? ".docx" : ext));
    fs::create_symlink(source, link, ec);
    if (ec) fs::copy_file(source, link, ec);
    if (ec) throw_fs_error(ec.value(), path_to_utf8(jobs[i].source), "cannot read");
    argv.push_back(path_to_utf8(link));
  }
  int status = run_program(argv, work.path() / "log.txt", timeout_);
  if (status == -1)
    throw ConversionError(
        fmt::format("the office program did not finish within {} s", timeout_.count()));
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    fs::path made = out / (std::to_string(i) + "." + extension);
    std::error_code ec;
    if (!fs::is_regular_file(made, ec) || fs::file_size(made, ec) == 0) {
      failed.push_back(path_to_utf8(jobs[i].source));
      continue;
    }
    place(made, jobs[i].target);
  }
  if (!failed.empty()) {
    std::string names;
    for (const auto& f : failed) names += (names.empty() ? "'" : ", '") + f + "'";
    throw ConversionError(fmt::format("the office program (exit status {}) made no {} of {}{}{}",
                                      status, extension, names, status != 0 ? ": " : "",
                                      status != 0 ? tail_of(work.path() / "log.txt") : ""));
  }
}

void NoConverter::convert(const std::vector<ConversionJob>& jobs) {
  throw ConversionError("no office program to convert documents to PDF is installed");
}

std::optional<fs::path> find_office_program() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  for (const char* name : {"soffice", "libreoffice"}) {
    std::string_view dirs = path;
    while (!dirs.empty()) {
      std::size_t colon = dirs.find(':');
      std::string_view dir = dirs.substr(0, colon);
      dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
      if (dir.empty()) continue;
      fs::path candidate = fs::path(std::string(dir)) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::nullopt;
}

std::unique_ptr<PdfConverter> make_pdf_converter() {
  if (auto program = find_office_program()) return std::make_unique<OfficeConverter>(*program);
  return std::make_unique<NoConverter>();
}

}  // namespace zorvik::pdf
