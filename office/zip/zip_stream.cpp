#include "office/zip/zip_stream.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/system_io.h"

namespace zorvik {
namespace {

constexpr std::uint64_t kLimit = 0xFFFFFFFFu;  // this value and above need ZIP64
constexpr std::size_t kMaxEntries = 0xFFFF;
constexpr std::uint16_t kUtf8Names = 1u << 11;
constexpr std::uint16_t kDataDescriptor = 1u << 3;           // CRC and sizes follow the data
constexpr std::uint16_t kDosTime = 0;                        // 00:00:00
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::size_t kFlushAt = std::size_t{1} << 20;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void set32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint16_t version_needed(std::uint16_t method) {
  return method == 0 ? 10 : 20;
}

std::uint32_t crc_of(std::string_view data, std::uint32_t crc = 0) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

}  // namespace

// One raw-deflate stream (ISA-L's igzip), reset between entries. Levels 1 … 9 map onto
// igzip's 1 … 3; igzip's level 1 is several times faster than zlib's and deflates better.
struct ZipStreamWriter::Deflater {
  isal_zstream stream{};
  std::vector<std::uint8_t> level_buffer;
  std::uint64_t produced = 0;  // the stream's own count stops at 4 GiB

  void start(int level) {
    static constexpr std::uint32_t kBufferSize[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT,
                                                    ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    const std::uint32_t igzip_level = level <= 1   ? static_cast<std::uint32_t>(std::max(level, 0))
                                      : level <= 5 ? 2u
                                                   : 3u;
    isal_deflate_init(&stream);
    stream.level = igzip_level;
    level_buffer.resize(std::max<std::size_t>(level_buffer.size(), kBufferSize[igzip_level]));
    stream.level_buf = level_buffer.data();
    stream.level_buf_size = static_cast<std::uint32_t>(level_buffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;  // raw deflate, as zip stores it
    stream.flush = NO_FLUSH;
    stream.end_of_stream = 0;
    produced = 0;
  }

  // Deflates `data` onto the end of `out`; `last` ends the stream. Returns false when the
  // library refuses. The output goes through a buffer kept between calls, so `out` grows
  // only by what is produced and no fresh memory is cleared for nothing.
  bool deflate(std::string_view data, bool last, std::string& out) {
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    if (scratch.empty()) scratch.resize(std::size_t{1} << 18);
    std::size_t left = data.size();
    auto* next = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
    do {
      const std::size_t in = std::min(left, kPiece);
      stream.next_in = next;
      stream.avail_in = static_cast<std::uint32_t>(in);
      stream.end_of_stream = last && left == in ? 1 : 0;
      for (;;) {
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<std::uint32_t>(scratch.size());
        const int rc = isal_deflate(&stream);
        const std::size_t made = scratch.size() - stream.avail_out;
        out.append(reinterpret_cast<const char*>(scratch.data()), made);
        produced += made;
        if (rc != COMP_OK) return false;
        const bool ended = stream.internal_state.state == ZSTATE_END;
        if (stream.avail_in == 0 && stream.avail_out > 0 && (!stream.end_of_stream || ended)) break;
      }
      next += in;
      left -= in;
    } while (left > 0);
    return true;
  }

  std::vector<std::uint8_t> scratch;
};

namespace {

// Setting up a deflate stream allocates about 270 KiB: the streams of finished writers
// wait here for the next ones, a few at most (one per thread that writes archives). Not
// kept per thread: on Windows, objects a thread keeps for itself that have destructors
// may be destroyed after their storage is gone when the thread ends.
class SpareDeflaters {
 public:
  std::unique_ptr<ZipStreamWriter::Deflater> take() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return std::make_unique<ZipStreamWriter::Deflater>();
    auto deflater = std::move(spare_.back());
    spare_.pop_back();
    return deflater;
  }
  void give_back(std::unique_ptr<ZipStreamWriter::Deflater> deflater) {
    std::lock_guard lock(mutex_);
    if (spare_.size() < kKept) spare_.push_back(std::move(deflater));
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::mutex mutex_;
  std::vector<std::unique_ptr<ZipStreamWriter::Deflater>> spare_;
};

// Never destroyed: a writer may go away while the program ends.
SpareDeflaters& spare_deflaters() {
  static auto* spare = new SpareDeflaters;
  return *spare;
}

}  // namespace

ZipStreamWriter::ZipStreamWriter(std::string& out) : buffer_(&out), base_(out.size()) {}

ZipStreamWriter::ZipStreamWriter(int fd, std::string shown)
    : buffer_(&own_), fd_(fd), shown_(std::move(shown)) {}

// The second thread of an entry written in pieces. While a batch is pending only the
// thread touches the deflate stream, the entry's CRC and size, the buffer and the
// descriptor; the caller waits for it before it touches any of them again.
struct ZipStreamWriter::Pipeline {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::string batch;
  bool pending = false;  // `batch` waits for the thread or is being deflated
  bool last = false;     // `batch` ends the entry
  bool stop = false;     // the writer goes away
  std::exception_ptr failure;

  void wait_idle(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [&] { return !pending; });
    if (failure) std::rethrow_exception(failure);
  }
};

namespace {
constexpr std::size_t kBatch = std::size_t{1} << 18;
}  // namespace

void ZipStreamWriter::stop_pipeline() {
  if (!pipeline_) return;
  {
    std::lock_guard lock(pipeline_->mutex);
    pipeline_->stop = true;
  }
  pipeline_->changed.notify_all();
  if (pipeline_->thread.joinable()) pipeline_->thread.join();
  pipeline_.reset();
}

ZipStreamWriter::~ZipStreamWriter() {
  stop_pipeline();
  if (deflater_) spare_deflaters().give_back(std::move(deflater_));
}

void ZipStreamWriter::check_no_open_entry(std::string_view name) const {
  if (entry_open_)
    throw PackageError(fmt::format("cannot add '{}': entry '{}' is still being written", name,
                                   central_.back().name));
}

std::size_t ZipStreamWriter::put_header(std::string_view name, std::uint16_t method,
                                        std::uint16_t flags) {
  if (finished_) throw PackageError(fmt::format("cannot add '{}': the archive is finished", name));
  check_no_open_entry(name);
  if (name.empty() || name.size() > 0xFFFF)
    throw PackageError(fmt::format("cannot add an entry named '{}'", name));
  if (central_.size() >= kMaxEntries)
    throw PackageError(fmt::format("cannot add '{}': over {} entries", name, kMaxEntries));
  if (size() >= kLimit)
    throw PackageError(fmt::format("cannot add '{}': the archive reaches 4 GiB", name));
  std::string& out = *buffer_;
  std::size_t at = out.size();
  put32(out, 0x04034b50);
  put16(out, version_needed(method));
  put16(out, kUtf8Names | flags);
  put16(out, method);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, 0);  // CRC-32, compressed and inflated sizes: set by set_sizes() or in the descriptor
  put32(out, 0);
  put32(out, 0);
  put16(out, static_cast<std::uint16_t>(name.size()));
  put16(out, 0);  // no extra field
  out.append(name);
  central_.push_back({std::string(name), method, 0, 0, 0,
                      static_cast<std::uint32_t>(written_ + at - base_), flags});
  return at;
}

void ZipStreamWriter::set_sizes(std::size_t header_at, std::uint32_t crc,
                                std::uint64_t compressed_size, std::uint64_t size) {
  if (compressed_size >= kLimit || size >= kLimit) {
    std::string name = std::move(central_.back().name);
    central_.pop_back();
    buffer_->resize(header_at);
    throw PackageError(
        fmt::format("cannot add '{}': entries of 4 GiB or more are not supported", name));
  }
  Central& entry = central_.back();
  entry.crc = crc;
  entry.compressed_size = static_cast<std::uint32_t>(compressed_size);
  entry.size = static_cast<std::uint32_t>(size);
  set32(*buffer_, header_at + 14, entry.crc);
  set32(*buffer_, header_at + 18, entry.compressed_size);
  set32(*buffer_, header_at + 22, entry.size);
  maybe_flush(false);
}

void ZipStreamWriter::add(std::string_view name, std::string_view data, int level) {
  if (data.size() >= kLimit)
    throw PackageError(
        fmt::format("cannot add '{}': entries of 4 GiB or more are not supported", name));
  level = std::clamp(level, 0, 9);
  const std::uint16_t method = level == 0 || data.empty() ? 0 : 8;
  std::size_t header_at = put_header(name, method);
  std::string& out = *buffer_;
  std::uint32_t crc = crc_of(data);
  if (method == 0) {
    out.append(data);
    set_sizes(header_at, crc, data.size(), data.size());
    return;
  }
  Deflater* started = nullptr;
  try {
    started = &deflater(level);
  } catch (...) {
    central_.pop_back();
    out.resize(header_at);
    throw;
  }
  std::size_t at = out.size();
  if (!started->deflate(data, true, out)) {
    central_.pop_back();
    out.resize(header_at);
    throw PackageError(fmt::format("cannot compress '{}'", name));
  }
  set_sizes(header_at, crc, out.size() - at, data.size());
}

ZipStreamWriter::Deflater& ZipStreamWriter::deflater(int level) {
  if (!deflater_) deflater_ = spare_deflaters().take();
  deflater_->start(level);
  return *deflater_;
}

void ZipStreamWriter::begin_entry(std::string_view name, int level) {
  put_header(name, 8, kDataDescriptor);
  try {
    deflater(std::clamp(level, 0, 9));
  } catch (...) {
    central_.pop_back();
    throw;
  }
  entry_open_ = true;
  entry_crc_ = 0;
  entry_size_ = 0;
  gathered_.clear();
  if (std::thread::hardware_concurrency() > 1) {
    pipeline_ = std::make_unique<Pipeline>();
    Pipeline& p = *pipeline_;
    p.thread = std::thread([this, &p] {
      std::unique_lock lock(p.mutex);
      for (;;) {
        p.changed.wait(lock, [&] { return p.pending || p.stop; });
        if (!p.pending) return;
        lock.unlock();
        bool done = p.last;
        try {
          take_piece(p.batch, p.last);
        } catch (...) {
          p.failure = std::current_exception();
          done = true;
        }
        lock.lock();
        p.pending = false;
        p.changed.notify_all();
        if (done) return;
      }
    });
  }
}

// CRC, size and deflating of a piece of the open entry; `last` ends it.
void ZipStreamWriter::take_piece(std::string_view data, bool last) {
  if (!data.empty()) {
    entry_crc_ = crc_of(data, entry_crc_);
    entry_size_ += data.size();
  }
  if (!data.empty() || last) deflate_piece(data, last);
  maybe_flush(false);
}

// Gives the gathered pieces to the second thread once it has finished the batch before.
void ZipStreamWriter::hand_over(bool last) {
  Pipeline& p = *pipeline_;
  {
    std::unique_lock lock(p.mutex);
    p.wait_idle(lock);
    p.batch.swap(gathered_);
    p.pending = true;
    p.last = last;
  }
  p.changed.notify_all();
  gathered_.clear();
}

// Deflates `data` onto the buffer; `last` ends the deflate stream.
void ZipStreamWriter::deflate_piece(std::string_view data, bool last) {
  if (!deflater_->deflate(data, last, *buffer_))
    throw PackageError(fmt::format("cannot compress '{}'", central_.back().name));
}

void ZipStreamWriter::write(std::string_view data) {
  if (!entry_open_) throw PackageError("cannot write: no entry is open");
  if (data.empty()) return;
  if (!pipeline_) {
    take_piece(data, false);
    return;
  }
  gathered_.append(data);
  if (gathered_.size() >= kBatch) hand_over(false);
}

void ZipStreamWriter::write_owned(std::string& data) {
  if (!pipeline_ || !gathered_.empty() || data.empty()) {
    write(data);
    data.clear();
    return;
  }
  gathered_.swap(data);
  data.clear();
  if (gathered_.size() >= kBatch) hand_over(false);
}

void ZipStreamWriter::end_entry() {
  if (!entry_open_) throw PackageError("cannot end an entry: none is open");
  entry_open_ = false;
  if (pipeline_) {
    hand_over(true);
    {
      std::unique_lock lock(pipeline_->mutex);
      pipeline_->wait_idle(lock);
    }
    stop_pipeline();
  } else {
    take_piece({}, true);
  }
  Central& entry = central_.back();
  const std::uint64_t compressed = deflater_->produced;
  if (compressed >= kLimit || entry_size_ >= kLimit)
    throw PackageError(
        fmt::format("cannot add '{}': entries of 4 GiB or more are not supported", entry.name));
  entry.crc = entry_crc_;
  entry.compressed_size = static_cast<std::uint32_t>(compressed);
  entry.size = static_cast<std::uint32_t>(entry_size_);
  std::string& out = *buffer_;
  put32(out, 0x08074b50);
  put32(out, entry.crc);
  put32(out, entry.compressed_size);
  put32(out, entry.size);
  maybe_flush(false);
}

void ZipStreamWriter::add_raw(const RawEntry& entry) {
  if (entry.data.size() >= kLimit || entry.size >= kLimit)
    throw PackageError(
        fmt::format("cannot copy '{}': entries of 4 GiB or more are not supported", entry.name));
  std::size_t header_at = put_header(entry.name, entry.method);
  buffer_->append(entry.data);
  set_sizes(header_at, entry.crc, entry.data.size(), entry.size);
}

void ZipStreamWriter::copy_raw(const ZipReader& source, std::string_view name) {
  add_raw(source.read_raw(name));
}

void ZipStreamWriter::finish() {
  if (finished_) return;
  check_no_open_entry("the central directory");
  std::string& out = *buffer_;
  const std::uint64_t directory_at = size();
  for (const Central& e : central_) {
    put32(out, 0x02014b50);
    put16(out, 20);  // made by: version 2.0, MS-DOS attributes
    put16(out, version_needed(e.method));
    put16(out, kUtf8Names | e.flags);
    put16(out, e.method);
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, e.crc);
    put32(out, e.compressed_size);
    put32(out, e.size);
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out, 0);  // extra field
    put16(out, 0);  // comment
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, e.offset);
    out.append(e.name);
  }
  const std::uint64_t directory_size = size() - directory_at;
  if (directory_at >= kLimit || directory_size >= kLimit) {
    out.resize(out.size() - directory_size);
    throw PackageError("cannot finish the archive: it reaches 4 GiB");
  }
  put32(out, 0x06054b50);
  put16(out, 0);  // this disk
  put16(out, 0);  // disk of the central directory
  put16(out, static_cast<std::uint16_t>(central_.size()));
  put16(out, static_cast<std::uint16_t>(central_.size()));
  put32(out, static_cast<std::uint32_t>(directory_size));
  put32(out, static_cast<std::uint32_t>(directory_at));
  put16(out, 0);  // comment
  finished_ = true;
  maybe_flush(true);
}

void ZipStreamWriter::maybe_flush(bool all) {
  if (fd_ < 0 || (!all && own_.size() < kFlushAt)) return;
  if (int failed = sys::write_all(fd_, own_); failed != 0)
    throw_fs_error(failed, shown_, "cannot write");
  written_ += own_.size();
  own_.clear();
}

}  // namespace zorvik
