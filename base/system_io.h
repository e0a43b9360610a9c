// The system's file, time and memory calls that differ between platforms.
//
// One interface, two implementations: system_io_posix.cpp and system_io_windows.cpp;
// the build compiles the one for its target. Everything above this file is the same
// code on every platform. Paths travel as std::filesystem::path (wide on Windows, so
// Cyrillic names reach the system unchanged); failures come back as errno values, which
// base/error.h maps to the failures users are told about.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zorvik::sys {

namespace fs = std::filesystem;

enum class Access {
  Read,           // an existing file, for reading
  WriteExisting,  // an existing file, truncated, for writing
};

// Opens a file in binary mode as a C runtime descriptor that child processes do not
// inherit. Returns -1 with errno set; a file another program holds open without sharing
// it (Windows) gives EACCES.
int open_file(const fs::path& path, Access access);

// Reads up to `size` bytes: the count, 0 at the end, -1 with errno set (EINTR retried).
long long read_some(int fd, char* buffer, std::size_t size);

// Writes all of `data`: 0, or an errno value.
int write_all(int fd, std::string_view data);

// Closes a descriptor of open_file(): 0, or an errno value.
int close_file(int fd);

// Creates a new, empty file named `prefix` followed by six random characters in `dir`,
// atomically (no other process can have made the same file), and returns its path.
// On failure returns an empty path and sets *error to an errno value.
fs::path create_unique_file(const fs::path& dir, std::string_view prefix, int* error);

// create_unique_file() for a scratch file that other processes must not take for
// abandoned while it is written. POSIX: the file stays held by an exclusive flock on an
// open descriptor until close_file(*held); other writers may still open it by name, and
// replace_file() may move it into place while it is held. Windows: *held is -1 and the
// file counts as held while any program has it open.
fs::path create_held_file(const fs::path& dir, std::string_view prefix, int* held, int* error);

// Removes `path` if no process holds it as create_held_file() holds its files; false
// when one does, or when it cannot be removed.
bool remove_if_unheld(const fs::path& path);

// The same for a folder.
fs::path create_unique_folder(const fs::path& dir, std::string_view prefix, int* error);

// Gives a file made by create_unique_file() the permissions of an ordinary new file
// (POSIX: 0666 less the umask; elsewhere nothing to do).
void use_default_permissions(const fs::path& path);

// Puts `from` in the place of `to` in one step, replacing `to` when it exists (rename(2);
// MoveFileEx with MOVEFILE_REPLACE_EXISTING). Returns 0 or an errno value; a folder in the
// way gives EISDIR.
int replace_file(const fs::path& from, const fs::path& to);

// Puts `from` in the place of `to` only if `to` does not exist, in one step, so that a
// file another process has just made there is never replaced (renameat2 with
// RENAME_NOREPLACE, or link(2) where the file system lacks it; MoveFileEx without
// MOVEFILE_REPLACE_EXISTING). Returns 0, EEXIST when `to` exists, or another errno value.
int move_to_new_name(const fs::path& from, const fs::path& to);

// The errno value of a failure reported by std::filesystem (whose codes are Windows error
// numbers on Windows).
int errno_of(const std::error_code& error);

// Whether `path` is a file this process may run.
bool is_executable(const fs::path& path);

// `when` in local time.
std::tm local_time(std::time_t when);

// Memory straight from the system for large buffers (page-aligned, huge pages where
// offered); nullptr when there is none. Release it with release_pages(), same size.
void* reserve_pages(std::size_t size);
void release_pages(void* pages, std::size_t size);

// The folder of the running program.
fs::path program_folder();

}  // namespace zorvik::sys
