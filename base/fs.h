// File-system helpers shared by every operation.
//
// All of them report failures as zorvik::FileSystemError with the errno mapped once
// (base/error.h), so callers only ever look at FsFailure.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zorvik {

namespace fs = std::filesystem;

// A path from UTF-8 text, and back. Every path in the core travels as UTF-8.
fs::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const fs::path& path);

// Reads a whole file. Throws FileSystemError.
std::string read_file(const fs::path& path);

// `name`, one file or folder name, as every system takes it: trailing points and blanks
// (which Windows drops) are removed, "_" standing for a name of nothing else, and a name
// Windows keeps for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an
// extension) gets "_" after its first part: "CON.docx" becomes "CON_.docx".
std::string portable_name(std::string_view name);

// True when an office program holds `path` open: its lock file ".~lock.NAME#" lies beside it.
bool is_locked_by_office(const fs::path& path);

// Writes `path` safely: `write` fills a temporary file in the same folder, which then
// replaces `path` by rename, so a failure never leaves half a file over a good one.
// Refuses with AccessRefused when an office program holds the target open, and with
// PathNotFound a path holding a NUL character (which the system would cut short there);
// create_directories() refuses such a path too.
// Throws FileSystemError; whatever `write` throws passes through (the temporary is removed).
void write_file_atomically(const fs::path& path,
                           const std::function<void(const fs::path& temp)>& write);
void write_file_atomically(const fs::path& path, std::string_view bytes);

// A file written under a temporary name beside its target and put in place later:
// commit() renames it over the target (throwing FileSystemError as above); going away
// uncommitted, it removes the temporary. Lets a run write several files at once and
// still put them in place one by one, in its own order.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  ~PendingFile();

  void commit();
  // commit() unless a file of the target's name exists by now (another process made
  // it): then the written file is dropped and false returned.
  bool commit_if_new();
  const fs::path& target() const { return target_; }

 private:
  friend PendingFile write_file_pending(const fs::path& path,
                                        const std::function<void(const fs::path& temp)>& write);
  void drop();
  void release();

  fs::path target_, temp_;  // temp_ is empty once committed or dropped
  int held_ = -1;           // holds temp_ while it is written (see sys::create_held_file)
};

// write_file_atomically() without the final rename, which commit() does.
[[nodiscard]] PendingFile write_file_pending(
    const fs::path& path, const std::function<void(const fs::path& temp)>& write);
[[nodiscard]] PendingFile write_file_pending(const fs::path& path, std::string_view bytes);

// Why writing the file `path` was refused (a FileSystemError of AccessRefused): a folder
// has the file's name, or the folder takes no new files (no right to write there, or a
// read-only disk), or else the file itself is held (open in another program, say).
enum class RefusalCause { FileHeld, FolderInTheWay, FolderReadOnly };
RefusalCause refusal_cause(const fs::path& path);

// Creates `dir` and its parents. Throws FileSystemError.
void create_directories(const fs::path& dir);

// A scratch folder under the system's temporary folder, removed with its contents
// when the object goes away, whatever happened.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "zorvik");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace zorvik
