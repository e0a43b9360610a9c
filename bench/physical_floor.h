// The physical floors the benchmarks are measured against: what reading or writing a
// workbook costs the hardware whatever program does it, never a path of our own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fs.h"
#include "office/zip/zip_archive.h"

namespace zorvik::bench {

// Reading: the compressed sheet part (and shared strings) inflated by ISA-L into a buffer
// that is already warm, then one pass over the bytes. The compressed bytes are read from
// the file once, before any timing.
class InflateFloor {
 public:
  explicit InflateFloor(const fs::path& workbook);
  std::size_t xml_bytes() const { return xml_bytes_; }
  // Inflates every part and counts its tags; returns the count.
  std::size_t run();

 private:
  std::vector<RawEntry> entries_;
  std::vector<char> out_;
  std::size_t xml_bytes_ = 0;
};

// Writing: the XML of a workbook's sheet parts (and shared strings) deflated by ISA-L at
// level 1, as the program writes, into a warm buffer, and the compressed bytes written to
// a file once. The XML is taken from `written`, a workbook made beforehand.
class DeflateFloor {
 public:
  DeflateFloor(const fs::path& written, fs::path out);
  std::size_t xml_bytes() const { return xml_bytes_; }
  // Deflates every part and writes the result; returns the bytes written.
  std::size_t run();

 private:
  std::vector<std::string> parts_;
  std::vector<unsigned char> level_buffer_, out_;
  fs::path out_path_;
  std::size_t xml_bytes_ = 0;
};

}  // namespace zorvik::bench
