// The system calls of base/system_io.h on Linux and other POSIX systems.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/system_io.h"

namespace zorvik::sys {

int open_file(const fs::path& path, Access access) {
  const int flags = access == Access::Read ? O_RDONLY : O_WRONLY | O_TRUNC;
  return ::open(path.c_str(), flags | O_CLOEXEC);
}

long long read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int write_all(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

int close_file(int fd) {
  return ::close(fd) == 0 ? 0 : errno;
}

namespace {

// A new file named `prefix` and six random characters in `dir`, open: its descriptor
// (and its path in `path`), or -1 with *error set.
int make_unique_file(const fs::path& dir, std::string_view prefix, std::string& path, int* error) {
  path = (dir / std::string(prefix)).native() + "XXXXXX";
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) *error = errno;
  return fd;
}

}  // namespace

fs::path create_unique_file(const fs::path& dir, std::string_view prefix, int* error) {
  std::string path;
  int fd = make_unique_file(dir, prefix, path, error);
  if (fd < 0) return {};
  ::close(fd);
  return path;
}

fs::path create_held_file(const fs::path& dir, std::string_view prefix, int* held, int* error) {
  std::string path;
  int fd = make_unique_file(dir, prefix, path, error);
  if (fd < 0) return {};
  // A file system without locks (some network shares) still gets its scratch file: a
  // sweep then sees it unheld only once it is old (see the caller).
  ::flock(fd, LOCK_EX | LOCK_NB);
  *held = fd;
  return path;
}

bool remove_if_unheld(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool removed = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removed = ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

fs::path create_unique_folder(const fs::path& dir, std::string_view prefix, int* error) {
  std::string pattern = (dir / std::string(prefix)).native() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    *error = errno;
    return {};
  }
  return pattern;
}

void use_default_permissions(const fs::path& path) {
  // mkstemp makes the file 0600.
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  ::chmod(path.c_str(), 0666 & ~mask);
}

int replace_file(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

int move_to_new_name(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link fails as atomically when `to` exists.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

int errno_of(const std::error_code& error) {
  return error.value();
}

bool is_executable(const fs::path& path) {
  struct stat st;
  return ::access(path.c_str(), X_OK) == 0 && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local;
}

void* reserve_pages(std::size_t size) {
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  ::madvise(mapped, size, MADV_HUGEPAGE);  // a hint: without huge pages all works the same
#endif
  return mapped;
}

void release_pages(void* pages, std::size_t size) {
  ::munmap(pages, size);
}

fs::path program_folder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

}  // namespace zorvik::sys
