// Windows error numbers (GetLastError) as errno values, so that the failures of the
// Windows implementations map to the same messages as on other systems.
#pragma once

#include <cerrno>

namespace zorvik::sys {

// ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION (a file open in Word) and their kin give
// EACCES; the not-found kinds ENOENT; a full disk ENOSPC; anything unknown EIO.
constexpr int errno_of_windows_error(unsigned long error) {
  switch (error) {
    case 0:
      return 0;
    case 2:    // ERROR_FILE_NOT_FOUND
    case 3:    // ERROR_PATH_NOT_FOUND
    case 15:   // ERROR_INVALID_DRIVE
    case 53:   // ERROR_BAD_NETPATH
    case 67:   // ERROR_BAD_NET_NAME
    case 123:  // ERROR_INVALID_NAME
    case 161:  // ERROR_BAD_PATHNAME
      return ENOENT;
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return ENAMETOOLONG;
    case 5:     // ERROR_ACCESS_DENIED
    case 19:    // ERROR_WRITE_PROTECT
    case 32:    // ERROR_SHARING_VIOLATION
    case 33:    // ERROR_LOCK_VIOLATION
    case 1224:  // ERROR_USER_MAPPED_FILE
      return EACCES;
    case 39:   // ERROR_HANDLE_DISK_FULL
    case 112:  // ERROR_DISK_FULL
      return ENOSPC;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
      return EEXIST;
    case 267:  // ERROR_DIRECTORY
      return ENOTDIR;
    case 145:  // ERROR_DIR_NOT_EMPTY
      return ENOTEMPTY;
    case 8:   // ERROR_NOT_ENOUGH_MEMORY
    case 14:  // ERROR_OUTOFMEMORY
      return ENOMEM;
    default:
      return EIO;
  }
}

}  // namespace zorvik::sys
