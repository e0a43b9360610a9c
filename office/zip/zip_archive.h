// Reading and writing zip packages (workbooks and documents are zip packages).
//
// ZipReader opens an archive read-only and inflates entries whole, refusing any entry
// that would inflate past a bound, so a hostile file cannot exhaust memory.
// ZipWriter builds a new archive in a file; it can copy an entry of an open ZipReader
// with its compressed bytes as they are, which is how unchanged parts of a template
// reach every rendered document without being recompressed. ZipStreamWriter
// (office/zip/zip_stream.h) writes an archive in one pass to memory or an open file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"
#include "base/error.h"

typedef struct zip zip_t;

namespace zorvik {

// The archive is missing, not a zip, damaged, or an entry is over its bound.
// Kind "BadPackage"; a missing or unreadable file is a FileSystemError instead.
class PackageError : public Error {
 public:
  explicit PackageError(const std::string& message,
                        std::source_location where = std::source_location::current())
      : Error("BadPackage", message, where) {}
};

// An entry as stored: its compressed bytes and what a header needs to reproduce it.
struct RawEntry {
  std::string name;
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc = 0;     // CRC-32 of the inflated bytes
  std::uint64_t size = 0;    // inflated size
  std::string data;          // compressed bytes
};

// An entry read from its archive and not yet inflated: inflate() needs nothing of the
// archive any more, so it may run on another thread while the archive goes on being read.
class FetchedEntry {
 public:
  // The size the entry declares (inflate() makes sure it is the real one).
  std::uint64_t size() const { return size_; }
  // The inflated bytes, the CRC checked. Throws PackageError when they are damaged.
  ByteBuffer inflate() &&;
  // The same into `out` (size() bytes long, which must stay put), calling `arrived` with
  // the bytes inflated so far after each `slice` of them; `arrived` returns false to stop
  // the inflating, and then inflate_into() returns false. The checks come after the last
  // slice: a damaged entry throws PackageError once its bytes are out.
  static constexpr std::uint32_t kSlice = 256 << 10;
  bool inflate_into(ByteBuffer& out, std::uint32_t slice,
                    const std::function<bool(std::size_t)>& arrived) &&;

 private:
  friend class ZipReader;
  std::string name_, archive_;       // for messages
  std::optional<ByteBuffer> ready_;  // an entry read the ordinary way (stored, unusual)
  std::string compressed_;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
};

class ZipReader {
 public:
  // The most one entry may inflate to.
  static constexpr std::uint64_t kDefaultMaxEntrySize = std::uint64_t{1} << 30;

  // Opens `path`. Throws FileSystemError when the file cannot be opened, PackageError
  // when it is not a readable zip.
  explicit ZipReader(const std::filesystem::path& path);
  // Reads an archive held in memory; `shown` names it in errors (and is path()). Throws
  // PackageError when it is not a readable zip.
  static std::unique_ptr<ZipReader> in_memory(std::string bytes, const std::string& shown);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Entry names in archive order.
  const std::vector<std::string>& names() const { return names_; }
  bool contains(std::string_view name) const { return index_of(name).has_value(); }
  // From now on, names written with Windows' separators ("xl\\workbook.xml") read with
  // slashes, in names() and for index_of(), as office programs read them.
  void read_backslashes_as_slashes();
  // A name that two entries share, if any.
  std::optional<std::string> repeated_name() const;
  std::optional<std::uint64_t> index_of(std::string_view name) const;

  // The entry's inflated bytes. Throws PackageError when it is missing, damaged, or
  // larger than `max_size`.
  std::string read(std::string_view name, std::uint64_t max_size = kDefaultMaxEntrySize) const;
  // The same, or nullopt when the archive has no such entry.
  std::optional<std::string> read_if_present(std::string_view name,
                                             std::uint64_t max_size = kDefaultMaxEntrySize) const;

  // The same as read_if_present, into a buffer that is not zero-filled first and, for
  // deflated entries, inflated by ISA-L in one pass (the CRC checked): the fast way to
  // read a large part.
  std::optional<ByteBuffer> read_buffer_if_present(
      std::string_view name, std::uint64_t max_size = kDefaultMaxEntrySize) const;
  // The first half of that: the entry's compressed bytes read, its size checked against
  // `max_size`; FetchedEntry::inflate() is the second. Throws PackageError.
  std::optional<FetchedEntry> fetch_if_present(std::string_view name,
                                               std::uint64_t max_size = kDefaultMaxEntrySize) const;

  // Entry `name` with its compressed bytes as they are, without inflating them. Throws
  // PackageError when it is missing, damaged, encrypted, or its compressed bytes are
  // larger than `max_size`.
  RawEntry read_raw(std::string_view name, std::uint64_t max_size = kDefaultMaxEntrySize) const;

  zip_t* handle() const { return zip_; }

 private:
  ZipReader() = default;
  void read_names();

  std::filesystem::path path_;
  std::string bytes_;               // the archive, when it is held in memory
  std::uint64_t archive_size_ = 0;  // bytes of the archive: no entry stores more
  zip_t* zip_ = nullptr;
  std::vector<std::string> names_;
  bool backslash_names_ = false;  // read_backslashes_as_slashes() changed some name
};

class ZipWriter {
 public:
  // Starts a new archive at `path` (replacing any file there when commit() succeeds).
  // Write to a temporary name and rename it into place (base/fs.h) for safety.
  explicit ZipWriter(const std::filesystem::path& path);
  ~ZipWriter();  // discards the archive unless commit() was called
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Adds an entry deflated at `level` (1 fastest … 9 smallest).
  void add(std::string_view name, std::string data, int level = 1);
  // Adds entry `name` of `source` with its compressed bytes as they are. `source` must
  // stay open until commit().
  void copy_raw(const ZipReader& source, std::string_view name);
  // Writes the archive out. Throws FileSystemError or PackageError.
  void commit();

 private:
  std::filesystem::path path_;
  zip_t* zip_ = nullptr;
  std::vector<std::unique_ptr<std::string>> buffers_;  // data libzip reads at commit()
};

}  // namespace zorvik
