#include "base/fs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <utility>

#include "base/error.h"

namespace zorvik {

fs::path path_from_utf8(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const fs::path& path) {
  std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_fs_error(errno, path_to_utf8(path), "cannot open");
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      throw_fs_error(saved, path_to_utf8(path), "cannot read");
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

bool is_locked_by_office(const fs::path& path) {
  std::error_code ec;
  fs::path lock = path.parent_path() / (".~lock." + path.filename().string() + "#");
  return fs::exists(lock, ec);
}

namespace {

// The system would take a path with a NUL for the part before it: another file.
void refuse_nul(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos)
    throw FileSystemError(FsFailure::PathNotFound, path_to_utf8(path),
                          "a NUL character in the path: '" + path_to_utf8(path) + "'");
}

}  // namespace

PendingFile write_file_pending(const fs::path& path,
                               const std::function<void(const fs::path& temp)>& write) {
  refuse_nul(path);
  if (is_locked_by_office(path))
    throw FileSystemError(FsFailure::AccessRefused, path_to_utf8(path),
                          "the file is open in an office program: '" + path_to_utf8(path) + "'");
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::string pattern = (dir / (".zorvik-XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw_fs_error(errno, path_to_utf8(path), "cannot write");
  ::close(fd);
  PendingFile pending;
  pending.target_ = path;
  pending.temp_ = pattern;
  write(pending.temp_);  // a failure drops the temporary with `pending`
  // mkstemp makes the file 0600; give it the usual permissions of a new file.
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  ::chmod(pending.temp_.c_str(), 0666 & ~mask);
  return pending;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, fs::path())) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    drop();
    target_ = std::move(other.target_);
    temp_ = std::exchange(other.temp_, fs::path());
  }
  return *this;
}

PendingFile::~PendingFile() {
  drop();
}

void PendingFile::drop() {
  if (temp_.empty()) return;
  std::error_code ec;
  fs::remove(temp_, ec);
  temp_.clear();
}

void PendingFile::commit() {
  if (temp_.empty()) return;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    int saved = errno;
    drop();
    if (saved == EISDIR) saved = EACCES;
    throw_fs_error(saved, path_to_utf8(target_), "cannot write");
  }
  temp_.clear();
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
    int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw_fs_error(errno, path_to_utf8(path), "cannot write");
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        int saved = errno;
        ::close(fd);
        throw_fs_error(saved, path_to_utf8(path), "cannot write");
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throw_fs_error(errno, path_to_utf8(path), "cannot write");
  });
}

void create_directories(const fs::path& dir) {
  refuse_nul(dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw_fs_error(ec.value(), path_to_utf8(dir), "cannot create folder");
}

TempDir::TempDir(std::string_view prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw_fs_error(errno, pattern, "cannot create folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace zorvik
