/*
 * Measures two floors with ISA-L. InflateFloor keeps the raw compressed bytes of the first sheet
 * and the shared strings; each run inflates them into one reused buffer and counts '<' bytes.
 * DeflateFloor keeps the uncompressed XML of every sheet and the shared strings; each run deflates
 * them at level 1 into one reused buffer and writes the output to its file. All reading and
 * allocation happen in the constructors, so run() times only the codec work and the file output.
 */
#include "bench/physical_floor.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zorvik::bench {
namespace {

constexpr const char* kParts[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"};

}  // namespace

// A part that is missing is skipped. out_ grows to the largest size among the kept entries, so one
// buffer serves every part.
InflateFloor::InflateFloor(const fs::path& workbook) {
  ZipReader zip(workbook);
  for (const char* part : kParts) {
    if (!zip.contains(part)) continue;
    entries_.push_back(zip.read_raw(part));
    const auto size = static_cast<std::size_t>(entries_.back().size);
    if (size > out_.size()) out_.resize(size);
    xml_bytes_ += size;
  }
  // Touching each byte faults the pages in before any timing, so the first run does not pay for
  // them.
  std::fill(out_.begin(), out_.end(), 1);  // warm
}

std::size_t InflateFloor::run() {
  std::size_t tags = 0;
  auto state = std::make_unique<inflate_state>();
  for (const RawEntry& entry : entries_) {
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;
    state->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(entry.data.data()));
    state->avail_in = static_cast<std::uint32_t>(entry.data.size());
    state->next_out = reinterpret_cast<std::uint8_t*>(out_.data());
    state->avail_out = static_cast<std::uint32_t>(out_.size());
    // If any part fails to inflate, the whole run returns 0.
    if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return 0;
    const char* p = out_.data();
    const char* end = p + state->total_out;
    while ((p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr) ++tags, ++p;
  }
  return tags;
}

DeflateFloor::DeflateFloor(const fs::path& written, fs::path out) : out_path_(std::move(out)) {
  ZipReader zip(written);
  std::size_t largest = 0;
  for (const std::string& part : zip.names()) {
    if (!(part.starts_with("xl/worksheets/sheet") || part == "xl/sharedStrings.xml")) continue;
    parts_.push_back(zip.read(part));
    largest = std::max(largest, parts_.back().size());
    xml_bytes_ += parts_.back().size();
  }
  // Level 1 needs a buffer from the caller. It is allocated once here rather than in every run.
  level_buffer_.resize(ISAL_DEF_LVL1_DEFAULT);
  // For a 1 MiB part this is 1,048,576 + 131,072 + 65,536 bytes.
  out_.assign(largest + largest / 8 + 65536, 1);  // warm, and room for any deflated part
}

std::size_t DeflateFloor::run() {
  std::FILE* file = std::fopen(out_path_.c_str(), "wb");
  if (file == nullptr) return 0;
  std::size_t written = 0;
  auto stream = std::make_unique<isal_zstream>();
  for (const std::string& part : parts_) {
    isal_deflate_init(stream.get());
    stream->level = 1;
    stream->level_buf = level_buffer_.data();
    stream->level_buf_size = static_cast<std::uint32_t>(level_buffer_.size());
    stream->gzip_flag = IGZIP_DEFLATE;
    stream->flush = NO_FLUSH;
    stream->end_of_stream = 1;
    stream->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(part.data()));
    stream->avail_in = static_cast<std::uint32_t>(part.size());
    stream->next_out = out_.data();
    stream->avail_out = static_cast<std::uint32_t>(out_.size());
    // Each part is a complete stream handed over whole, so one call must consume all of it. An
    // error or leftover input ends the loop, and the parts already written stay in the file.
    if (isal_deflate(stream.get()) != COMP_OK || stream->avail_in != 0) break;
    const std::size_t made = out_.size() - stream->avail_out;
    written += std::fwrite(out_.data(), 1, made, file);
  }
  std::fclose(file);
  return written;
}

}  // namespace zorvik::bench
