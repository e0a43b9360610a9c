/*
 * Converts documents with Microsoft Word through one long-running PowerShell script that reads
 * "source<TAB>target" lines and answers each with "ok" or "failed<TAB>reason". The session starts
 * on the first job: it writes the script into a scratch folder and waits for "ready", and later
 * batches reuse it until the destructor or a silent script ends it. Each source is copied in under
 * a numbered name, converted into a numbered output and copied over its target. answer() bounds
 * every wait for a reply with a watchdog thread that kills the script when it stays silent.
 */
#include "office/pdf/word_converter.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "base/system_io.h"

namespace zorvik::pdf {

// The script reports a failed start as a "failed" line and exits, so start_session gets a reason
// instead of silence; each document is closed in a finally block so that one bad file does not
// stay open for the next.
std::string_view word_script() {
  return R"PS(# Converts .docx files to PDF with Microsoft Word: one line "source<TAB>target" in,
# one line "ok" or "failed<TAB>reason" out. Word starts once and quits at the end of input.
$ErrorActionPreference = 'Stop'
$utf8 = New-Object System.Text.UTF8Encoding $false
$in = New-Object System.IO.StreamReader([Console]::OpenStandardInput(), $utf8)
$out = New-Object System.IO.StreamWriter([Console]::OpenStandardOutput(), $utf8)
$out.AutoFlush = $true
function Say([string]$text) { $out.Write($text + "`n") }
function Reason($e) { ($e.Exception.Message -replace "[`r`n`t]+", ' ').Trim() }
try {
  $word = New-Object -ComObject Word.Application
  $word.Visible = $false
  $word.DisplayAlerts = 0
} catch {
  Say ("failed`t" + (Reason $_))
  exit 2
}
Say 'ready'
try {
  while ($null -ne ($line = $in.ReadLine())) {
    $pair = $line -split "`t"
    $doc = $null
    try {
      $doc = $word.Documents.Open($pair[0], $false, $true, $false)
      $doc.ExportAsFixedFormat($pair[1], 17)
      Say 'ok'
    } catch {
      Say ("failed`t" + (Reason $_))
    } finally {
      if ($null -ne $doc) { $doc.Close(0) | Out-Null }
    }
  }
} finally {
  $word.Quit(0) | Out-Null
  [System.Runtime.InteropServices.Marshal]::ReleaseComObject($word) | Out-Null
}
)PS";
}

// -File takes the script path that start_session appends next; -NoProfile and -ExecutionPolicy
// Bypass keep the user's profile and script policy out of the run.
const std::vector<std::string>& WordConverter::shell_arguments() {
  static const std::vector<std::string> arguments = {
      "-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File"};
  return arguments;
}

WordConverter::WordConverter(fs::path shell, std::chrono::seconds timeout)
    : shell_(std::move(shell)), timeout_(timeout) {}

// Ending the session here lets the script quit Word when the converter goes away.
WordConverter::~WordConverter() {
  end_session();
}

bool WordConverter::available() const {
  return !shell_.empty() && sys::is_executable(shell_);
}

// Each session gets a fresh scratch folder; a failed start or greeting resets it, so session_ and
// work_ are either both set or both empty.
void WordConverter::start_session() {
  work_ = std::make_unique<TempDir>("zorvik-word");
  fs::path script = work_->path() / "word-to-pdf.ps1";
  write_file_atomically(script, word_script());
  zorvik::create_directories(work_->path() / "in");
  zorvik::create_directories(work_->path() / "out");
  std::vector<std::string> argv = {path_to_utf8(shell_)};
  argv.insert(argv.end(), shell_arguments().begin(), shell_arguments().end());
  argv.push_back(path_to_utf8(script));
  fs::path log = work_->path() / "log.txt";
  session_ = start_child_process(argv, log);
  if (!session_) {
    work_.reset();
    throw ConversionError(fmt::format("cannot start '{}'", path_to_utf8(shell_)));
  }
  std::optional<std::string> greeting = answer();
  // Anything but "ready", whether a failure line or silence (nullopt), aborts the start; the
  // "failed<TAB>" prefix is cut so that only Word's reason shows.
  if (greeting != "ready") {
    std::string why = greeting ? *greeting : std::string("no answer");
    if (why.starts_with("failed\t")) why = why.substr(7);
    end_session();
    throw ConversionError("Microsoft Word could not be started: " + why);
  }
}

void WordConverter::end_session() {
  if (session_) session_->finish(std::chrono::seconds(30));
  session_.reset();
  work_.reset();
}

std::optional<std::string> WordConverter::answer() {
  // A watchdog ends the script when it keeps silent too long; read_line() then returns.
  std::mutex mutex;
  std::condition_variable answered;
  // done is guarded by mutex, so the watchdog's wait cannot miss a reply and kill a script that
  // has already answered.
  bool done = false;
  ChildProcess* session = session_.get();
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // wait_for returns false only when timeout_ passes with done still unset; the kill then makes
    // the blocked read_line return.
    if (!answered.wait_for(lock, timeout_, [&] { return done; })) session->kill();
  });
  std::optional<std::string> line = session_->read_line();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  answered.notify_one();
  // Joining before the return keeps the watchdog from outliving mutex, answered and done, which
  // all live in this call's frame.
  watchdog.join();
  return line;
}

void WordConverter::convert(const std::vector<ConversionJob>& jobs) {
  if (jobs.empty()) return;
  if (!available()) throw ConversionError(fmt::format("'{}' cannot be run", path_to_utf8(shell_)));
  std::vector<std::string> failed;
  for (const ConversionJob& job : jobs) {
    std::error_code ec;
    if (!fs::is_regular_file(job.source, ec))
      throw FileSystemError(FsFailure::PathNotFound, path_to_utf8(job.source),
                            "no document to convert: '" + path_to_utf8(job.source) + "'");
    // The source is checked before Word is started, so a missing first document throws without
    // starting Word.
    if (!session_) start_session();
    // next_ keeps counting across batches, so names in in/ and out/ never repeat within one
    // session.
    const std::size_t n = next_++;
    std::string ext = path_to_utf8(job.source.extension());
    fs::path in =
        work_->path() / "in" / path_from_utf8(std::to_string(n) + (ext.empty() ? ".docx" : ext));
    fs::path out = work_->path() / "out" / path_from_utf8(std::to_string(n) + ".pdf");
    fs::copy_file(job.source, in, fs::copy_options::overwrite_existing, ec);
    if (ec) throw_fs_error(sys::errno_of(ec), path_to_utf8(job.source), "cannot read");
    std::optional<std::string> reply;
    // A failed write leaves reply empty, which is handled below as if Word had not answered.
    if (session_->write_line(path_to_utf8(fs::absolute(in)) + "\t" +
                             path_to_utf8(fs::absolute(out))))
      reply = answer();
    fs::remove(in, ec);
    // Success needs all three: an "ok" reply, an output file and a size above zero.
    if (reply == "ok" && fs::is_regular_file(out, ec) && fs::file_size(out, ec) > 0) {
      place_converted(out, job.target);
      fs::remove(out, ec);
      continue;
    }
    // E.g. "'a.docx' (no PDF was made)" when Word said "ok" but the output is missing or empty.
    std::string why =
        !reply ? fmt::format("Microsoft Word did not answer within {} s", timeout_.count())
        : reply->starts_with("failed\t") ? reply->substr(7)
                                         : "no PDF was made";
    failed.push_back(fmt::format("'{}' ({})", path_to_utf8(job.source), why));
    if (!reply) end_session();  // the next document starts Word anew
  }
  // Every job is tried before failures are reported, so the targets that could be made are already
  // written.
  if (!failed.empty()) {
    std::string names;
    for (const auto& f : failed) names += (names.empty() ? "" : ", ") + f;
    throw ConversionError("Microsoft Word made no PDF of " + names);
  }
}

}  // namespace zorvik::pdf
