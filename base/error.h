// Failures that carry what failed and where.
//
// Every failure the core raises derives from zorvik::Error. It keeps a kind (a short
// CamelCase name such as "ColumnNotFound" or "TemplateSyntax"), a human-readable
// message, and the place in our source where it was thrown, so that the error log can
// show the failure's origin. Operations catch these at their top and map each kind to
// the message box their users see.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace zorvik {

class Error : public std::runtime_error {
 public:
  Error(std::string kind, const std::string& message,
        std::source_location where = std::source_location::current());

  const std::string& kind() const { return kind_; }
  const std::source_location& where() const { return where_; }

  // "Kind: message (at file.cpp:123 in function)", one line, for logs and diagnostics.
  std::string describe() const;

 private:
  std::string kind_;
  std::source_location where_;
};

// File-system refusals, one taxonomy for every operation (see base/fs.h).
enum class FsFailure {
  AccessRefused,  // EACCES, EPERM, EROFS, or the file is open in an office program
  PathNotFound,   // ENOENT, ENOTDIR, ENAMETOOLONG
  DiskFull,       // ENOSPC, EDQUOT: no room left on the disk or in the user's quota
  Other,          // anything else
};

class FileSystemError : public Error {
 public:
  FileSystemError(FsFailure failure, std::string path, const std::string& message,
                  std::source_location where = std::source_location::current());

  FsFailure failure() const { return failure_; }
  const std::string& path() const { return path_; }

 private:
  FsFailure failure_;
  std::string path_;
};

// The file-system failure for an errno value.
FsFailure classify_errno(int error_number);

// Throws FileSystemError for errno value `error_number` while doing `what` on `path`.
[[noreturn]] void throw_fs_error(int error_number, const std::string& path, const std::string& what,
                                 std::source_location where = std::source_location::current());

}  // namespace zorvik
