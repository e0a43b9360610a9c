/*
 * Formats Error for logs, gives FileSystemError a kind from its FsFailure, and turns errno values
 * into an FsFailure and a full message.
 */
#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

namespace zorvik {

Error::Error(std::string kind, const std::string& message, std::source_location where)
    : std::runtime_error(message), kind_(std::move(kind)), where_(where) {}

std::string Error::describe() const {
  // Only the file name of the throw site is kept: /src/base/fs.cpp shows as fs.cpp.
  return fmt::format("{}: {} (at {}:{} in {})", kind_, what(),
                     std::filesystem::path(where_.file_name()).filename().string(), where_.line(),
                     where_.function_name());
}

static const char* fs_kind(FsFailure failure) {
  switch (failure) {
    case FsFailure::AccessRefused:
      return "AccessRefused";
    case FsFailure::PathNotFound:
      return "PathNotFound";
    case FsFailure::DiskFull:
      return "DiskFull";
    case FsFailure::Other:
      break;
  }
  // Other, and any value outside the enum, give the generic kind FileSystem.
  return "FileSystem";
}

FileSystemError::FileSystemError(FsFailure failure, std::string path, const std::string& message,
                                 std::source_location where)
    : Error(fs_kind(failure), message, where), failure_(failure), path_(std::move(path)) {}

FsFailure classify_errno(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return FsFailure::AccessRefused;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return FsFailure::PathNotFound;
    // EDQUOT is included only where the platform defines it.
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return FsFailure::DiskFull;
    default:
      return FsFailure::Other;
  }
}

void throw_fs_error(int error_number, const std::string& path, const std::string& what,
                    std::source_location where) {
  // The message reads like "cannot open '/x/a.txt': No such file or directory", with the strerror
  // text, while the path is also kept on its own.
  throw FileSystemError(classify_errno(error_number), path,
                        fmt::format("{} '{}': {}", what, path, std::strerror(error_number)), where);
}

}  // namespace zorvik
