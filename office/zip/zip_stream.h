// Writing a zip archive in one pass, without temporary files.
//
//   std::string bytes;
//   ZipStreamWriter zip(bytes);
//   zip.add("word/document.xml", xml);        // deflated at level 1
//   zip.add_raw(entry);                       // compressed bytes copied as they are
//   zip.begin_entry("xl/worksheets/sheet1.xml");  // an entry whose data comes in pieces
//   zip.write(piece); zip.write(more);
//   zip.end_entry();
//   zip.finish();                             // central directory and end record
//
// The archive goes to a std::string or to an open file descriptor (which stays open).
// Entries added whole get local headers with their sizes and CRC up front; entries written
// in pieces are deflated as the pieces come and followed by a data descriptor (bit 3) with
// their CRC and sizes, so nothing written is ever revisited and the descriptor needs no
// seeking. All entries have UTF-8 names (general-purpose bit 11) and a fixed time stamp,
// 1980-01-01 00:00. ZIP64 is not
// written: an entry, an offset or the central directory at 4 GiB or more, or more than
// 65,535 entries, is refused with PackageError before anything of it is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/zip/zip_archive.h"

namespace zorvik {

class ZipStreamWriter {
 public:
  // Appends the archive to `out`, which must outlive the writer.
  explicit ZipStreamWriter(std::string& out);
  // Writes the archive to `fd` at its current position; `shown` names the file in errors.
  // Writes are buffered and go out in large pieces; finish() flushes the rest.
  ZipStreamWriter(int fd, std::string shown);
  ~ZipStreamWriter();
  ZipStreamWriter(const ZipStreamWriter&) = delete;
  ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

  // Adds an entry deflated at `level` (1 fastest … 9 smallest); level 0 and empty data
  // are stored.
  void add(std::string_view name, std::string_view data, int level = 1);
  // Adds an entry whose compressed bytes, method, CRC and sizes are given as they are.
  void add_raw(const RawEntry& entry);
  // Adds entry `name` of `source` with its compressed bytes as they are.
  void copy_raw(const ZipReader& source, std::string_view name);
  // Starts an entry deflated at `level` (0 … 9; 0 is the fastest and deflates least) whose
  // data follows through write() and ends with end_entry(). While it is open no other
  // entry may be added. Memory stays bounded whatever the entry's size: with a descriptor,
  // the compressed bytes go out as they accumulate. On a machine with more than one core
  // the pieces are gathered into batches of 256 KiB that a second thread deflates (and
  // writes out) while the caller prepares the next; the bytes are the same either way.
  void begin_entry(std::string_view name, int level = 1);
  void write(std::string_view data);
  // The same, taking over `data`'s buffer instead of copying it where it can; `data` is
  // left empty (its capacity may change).
  void write_owned(std::string& data);
  // Ends the open entry. An entry of 4 GiB or more throws PackageError; its bytes may
  // already be written, so the archive is then unusable.
  void end_entry();

  // Writes the central directory and the end record. No entries may follow.
  void finish();

  // Bytes of the archive so far; not while an entry in pieces is open.
  std::uint64_t size() const { return written_ + buffer_->size() - base_; }

  struct Deflater;  // a deflate stream, kept for the next archive when this one is done
  struct Pipeline;  // the second thread of an entry written in pieces

 private:
  struct Central {
    std::string name;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint32_t compressed_size;
    std::uint32_t size;
    std::uint32_t offset;
    std::uint16_t flags;
  };

  std::size_t put_header(std::string_view name, std::uint16_t method, std::uint16_t flags = 0);
  void set_sizes(std::size_t header_at, std::uint32_t crc, std::uint64_t compressed_size,
                 std::uint64_t size);
  void check_no_open_entry(std::string_view name) const;
  Deflater& deflater(int level);
  void deflate_piece(std::string_view data, bool last);
  void take_piece(std::string_view data, bool last);
  void hand_over(bool last);
  void stop_pipeline();
  void maybe_flush(bool all);

  std::string own_;            // the buffer when writing to a descriptor
  std::string* buffer_;        // where bytes are assembled
  std::size_t base_ = 0;       // the archive starts here in *buffer_
  std::uint64_t written_ = 0;  // bytes already handed to the descriptor
  int fd_ = -1;
  std::string shown_;
  bool finished_ = false;
  bool entry_open_ = false;  // begin_entry() without end_entry() yet
  std::uint32_t entry_crc_ = 0;
  std::uint64_t entry_size_ = 0;
  std::vector<Central> central_;
  std::unique_ptr<Deflater> deflater_;
  std::string gathered_;  // pieces waiting for the second thread
  std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace zorvik
