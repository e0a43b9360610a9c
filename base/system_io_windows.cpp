// The system calls of base/system_io.h on Windows: wide paths everywhere, so Cyrillic
// names reach the system as they are; Windows error numbers mapped to errno values.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "base/system_io.h"
#include "base/windows_errors.h"

namespace zorvik::sys {

int open_file(const fs::path& path, Access access) {
  const bool read = access == Access::Read;
  // Others may read and write the file while we hold it, as every Windows program
  // expects; a file that another program holds without sharing fails with EACCES.
  HANDLE handle =
      ::CreateFileW(path.c_str(), read ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    read ? OPEN_EXISTING : TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errno_of_windows_error(::GetLastError());
    return -1;
  }
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle),
                             (read ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

long long read_some(int fd, char* buffer, std::size_t size) {
  const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  for (;;) {
    int n = ::_read(fd, buffer, chunk);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int write_all(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const unsigned chunk = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
    int n = ::_write(fd, p, chunk);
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
  return ::_close(fd) == 0 ? 0 : errno;
}

namespace {

// Six characters from [a-z0-9] for a scratch name.
std::wstring random_tail() {
  static thread_local std::mt19937_64 engine{
      std::random_device{}() ^ static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32 ^
      static_cast<std::uint64_t>(::GetTickCount64())};
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring tail(6, L'a');
  for (auto& c : tail) c = kChars[engine() % 36];
  return tail;
}

// Tries `make` on fresh names until one is free: the system refuses a name that exists,
// so the name is taken in the same step that makes the file or folder.
template <typename Make>
fs::path create_unique(const fs::path& dir, std::string_view prefix, int* error, Make make) {
  const std::wstring head = (dir / fs::path(std::u8string(prefix.begin(), prefix.end()))).native();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = head + random_tail();
    DWORD failure = make(candidate);
    if (failure == ERROR_SUCCESS) return candidate;
    if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
      *error = errno_of_windows_error(failure);
      return {};
    }
  }
  *error = EEXIST;
  return {};
}

}  // namespace

fs::path create_unique_file(const fs::path& dir, std::string_view prefix, int* error) {
  return create_unique(dir, prefix, error, [](const fs::path& candidate) -> DWORD {
    HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
    ::CloseHandle(handle);
    return ERROR_SUCCESS;
  });
}

fs::path create_held_file(const fs::path& dir, std::string_view prefix, int* held, int* error) {
  // Nothing is kept open: Windows keeps the name of a file that is open anywhere, so the
  // writers could not put another file in its place. A scratch file counts as held while
  // a writer has it open, since a sweep opens it unshared, and a new one by its age.
  *held = -1;
  return create_unique_file(dir, prefix, error);
}

bool remove_if_unheld(const fs::path& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(handle);
  return true;
}

fs::path create_unique_folder(const fs::path& dir, std::string_view prefix, int* error) {
  return create_unique(dir, prefix, error, [](const fs::path& candidate) -> DWORD {
    return ::CreateDirectoryW(candidate.c_str(), nullptr) ? ERROR_SUCCESS : ::GetLastError();
  });
}

void use_default_permissions(const fs::path&) {}

int replace_file(const fs::path& from, const fs::path& to) {
  DWORD attributes = ::GetFileAttributesW(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return EISDIR;
  // A virus scanner or the search indexer may hold a file just written for a moment;
  // a file open in Word stays refused after the last try.
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    DWORD failure = ::GetLastError();
    const bool held = failure == ERROR_ACCESS_DENIED || failure == ERROR_SHARING_VIOLATION ||
                      failure == ERROR_LOCK_VIOLATION;
    if (!held || attempt == 4) return errno_of_windows_error(failure);
    std::this_thread::sleep_for(std::chrono::milliseconds(50 << attempt));
  }
}

int move_to_new_name(const fs::path& from, const fs::path& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD failure = ::GetLastError();
  if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) return EEXIST;
  return errno_of_windows_error(failure);
}

int errno_of(const std::error_code& error) {
  if (error.category() == std::generic_category()) return error.value();
  return errno_of_windows_error(static_cast<unsigned long>(error.value()));
}

bool is_executable(const fs::path& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  ::localtime_s(&local, &when);
  return local;
}

void* reserve_pages(std::size_t size) {
  return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_pages(void* pages, std::size_t) {
  ::VirtualFree(pages, 0, MEM_RELEASE);
}

fs::path program_folder() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return fs::path(name).parent_path();
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace zorvik::sys
