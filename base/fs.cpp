/*
 * File-system helpers that raise one error scheme: reading whole files, making names portable, and
 * writing through a scratch file in the target's folder. write_file_pending sweeps that folder of
 * abandoned scratch files, creates a held one, lets the caller fill it, and returns a PendingFile.
 * commit replaces the target, commit_if_new moves only to a name not taken, and a PendingFile
 * dropped or destroyed uncommitted removes its scratch file. refusal_cause tells apart why a
 * target is refused, and TempDir removes its folder when destroyed.
 */
#include "base/fs.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "base/error.h"
#include "base/system_io.h"

namespace zorvik {

fs::path path_from_utf8(std::string_view text) {
  // Going through u8string makes the bytes read as UTF-8 whatever the system's narrow encoding.
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const fs::path& path) {
  std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string read_file(const fs::path& path) {
  int fd = sys::open_file(path, sys::Access::Read);
  if (fd < 0) throw_fs_error(errno, path_to_utf8(path), "cannot open");
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    long long n = sys::read_some(fd, buffer, sizeof buffer);
    if (n < 0) {
      // errno is saved before close_file, which may change it.
      int saved = errno;
      sys::close_file(fd);
      throw_fs_error(saved, path_to_utf8(path), "cannot read");
    }
    // A read of zero bytes ends the file; reading 64 KiB at a time means no size is needed first.
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  sys::close_file(fd);
  return data;
}

bool is_locked_by_office(const fs::path& path) {
  std::error_code ec;
  // For /d/report.xlsx the lock is /d/.~lock.report.xlsx#; an error while checking it counts as
  // not locked.
  fs::path lock =
      path.parent_path() / path_from_utf8(".~lock." + path_to_utf8(path.filename()) + "#");
  return fs::exists(lock, ec);
}

namespace {

bool is_device_name(std::string_view name) {
  // The part before the first dot, trailing spaces cut, uppercased: "com3 .txt" gives COM3 and is
  // a device; COM0 and CONSOLE are not.
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), base) != kPlain.end()) return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

// The system would take a path with a NUL for the part before it: another file.
void refuse_nul(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos)
    throw FileSystemError(FsFailure::PathNotFound, path_to_utf8(path),
                          "a NUL character in the path: '" + path_to_utf8(path) + "'");
}

}  // namespace

std::string portable_name(std::string_view name) {
  std::string out(name);
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  // After trailing dots and spaces are cut, a name made only of those becomes "_"; an empty one
  // stays empty.
  if (out.empty()) return name.empty() ? std::string() : "_";
  if (is_device_name(out)) {
    std::size_t point = out.find('.');
    std::size_t end = point == std::string::npos ? out.size() : point;
    while (end > 0 && out[end - 1] == ' ') --end;
    // The mark goes before any extension and its trailing spaces: aux.txt becomes aux_.txt, LPT1
    // becomes LPT1_.
    out.insert(end, "_");
  }
  return out;
}

namespace {

constexpr std::string_view kScratchPrefix = ".zorvik-";

// Whether `name` is that of a scratch file of ours: the prefix and six letters or digits.
bool is_scratch_name(const std::string& name) {
  // The prefix plus exactly six letters or digits, as in .zorvik-a1B2c3.
  if (name.size() != kScratchPrefix.size() + 6 || !name.starts_with(kScratchPrefix)) return false;
  return std::all_of(name.begin() + kScratchPrefix.size(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Removes from `dir` the scratch files of runs that ended without cleaning up (killed, or
// the machine lost power): those no process holds. A file made in the last second is
// left alone, since its maker may not hold it yet. At most once a minute per folder: a
// run writes many files into one folder, and a window runs one operation after another.
void sweep_abandoned_scratch(const fs::path& dir) {
  static std::mutex mutex;
  static std::map<fs::path, std::chrono::steady_clock::time_point> swept;
  {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    // The time is stamped under the lock before the scan, so a repeat call for this folder within
    // a minute returns while the scan runs unlocked.
    auto [at, fresh] = swept.try_emplace(dir, now);
    if (!fresh && now - at->second < std::chrono::minutes(1)) return;
    at->second = now;
  }
  std::error_code ec;
  const auto settled = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  // A folder error ends the sweep without raising one.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_scratch_name(path_to_utf8(it->path().filename()))) continue;
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || it->last_write_time(entry_ec) > settled || entry_ec)
      continue;
    sys::remove_if_unheld(it->path());
  }
}

}  // namespace

PendingFile write_file_pending(const fs::path& path,
                               const std::function<void(const fs::path& temp)>& write) {
  refuse_nul(path);
  // Checked before any scratch file exists, so this refusal leaves nothing behind.
  if (is_locked_by_office(path))
    throw FileSystemError(FsFailure::AccessRefused, path_to_utf8(path),
                          "the file is open in an office program: '" + path_to_utf8(path) + "'");
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  sweep_abandoned_scratch(dir);
  int error = 0, held = -1;
  fs::path temp = sys::create_held_file(dir, kScratchPrefix, &held, &error);
  if (temp.empty()) throw_fs_error(error, path_to_utf8(path), "cannot write");
  PendingFile pending;
  pending.target_ = path;
  pending.temp_ = temp;
  pending.held_ = held;
  write(pending.temp_);  // a failure drops the temporary with `pending`
  sys::use_default_permissions(pending.temp_);
  return pending;
}

// The moved-from object keeps an empty temp_ and held_ -1, so its destructor touches nothing.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, fs::path())),
      held_(std::exchange(other.held_, -1)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    // The file this object held is removed first; self-move is skipped.
    drop();
    target_ = std::move(other.target_);
    temp_ = std::exchange(other.temp_, fs::path());
    held_ = std::exchange(other.held_, -1);
  }
  return *this;
}

PendingFile::~PendingFile() {
  drop();
}

void PendingFile::drop() {
  // Remove errors are ignored and temp_ is cleared, so a second drop does nothing to the file.
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
    temp_.clear();
  }
  release();
}

void PendingFile::release() {
  if (held_ >= 0) sys::close_file(held_);
  held_ = -1;
}

void PendingFile::commit() {
  // An empty temp_ marks a file already committed, dropped or moved from.
  if (temp_.empty()) return;
  if (int saved = sys::replace_file(temp_, target_); saved != 0) {
    drop();
    // A folder at the target gives EISDIR, which classify_errno files as Other; as EACCES it
    // reports AccessRefused.
    if (saved == EISDIR) saved = EACCES;
    throw_fs_error(saved, path_to_utf8(target_), "cannot write");
  }
  temp_.clear();
  release();
}

bool PendingFile::commit_if_new() {
  if (temp_.empty()) return true;
  if (int saved = sys::move_to_new_name(temp_, target_); saved != 0) {
    drop();
    // An existing target is not an error: the scratch file is gone and false tells the caller.
    if (saved == EEXIST) return false;
    throw_fs_error(saved, path_to_utf8(target_), "cannot write");
  }
  temp_.clear();
  release();
  return true;
}

void write_file_atomically(const fs::path& path,
                           const std::function<void(const fs::path& temp)>& write) {
  write_file_pending(path, write).commit();
}

void write_file_atomically(const fs::path& path, std::string_view bytes) {
  write_file_pending(path, bytes).commit();
}

PendingFile write_file_pending(const fs::path& path, std::string_view bytes) {
  return write_file_pending(path, [&](const fs::path& temp) {
    // The scratch file already exists, so it is opened, not created; errors name the target, not
    // the scratch path.
    int fd = sys::open_file(temp, sys::Access::WriteExisting);
    if (fd < 0) throw_fs_error(errno, path_to_utf8(path), "cannot write");
    if (int failed = sys::write_all(fd, bytes); failed != 0) {
      sys::close_file(fd);
      throw_fs_error(failed, path_to_utf8(path), "cannot write");
    }
    // A failure reported only at close fails the write too.
    if (int failed = sys::close_file(fd); failed != 0)
      throw_fs_error(failed, path_to_utf8(path), "cannot write");
  });
}

RefusalCause refusal_cause(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return RefusalCause::FolderInTheWay;
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  int error = 0;
  // A probe file tests whether the folder takes new files: a refusal for permission or a read-only
  // disk means FolderReadOnly, and any other outcome blames the held file.
  const fs::path probe = sys::create_unique_file(dir, kScratchPrefix, &error);
  if (probe.empty())
    return error == EACCES || error == EPERM || error == EROFS ? RefusalCause::FolderReadOnly
                                                               : RefusalCause::FileHeld;
  fs::remove(probe, ec);
  return RefusalCause::FileHeld;
}

void create_directories(const fs::path& dir) {
  refuse_nul(dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw_fs_error(sys::errno_of(ec), path_to_utf8(dir), "cannot create folder");
}

TempDir::TempDir(std::string_view prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = fs::current_path(ec);
  int error = 0;
  path_ = sys::create_unique_folder(base, std::string(prefix) + "-", &error);
  if (path_.empty())
    throw_fs_error(error, path_to_utf8(base / path_from_utf8(std::string(prefix) + "-")),
                   "cannot create folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace zorvik
