/*
 * Reads and writes zip packages through libzip. ZipReader opens a file or an in-memory copy,
 * caches entry names and the archive size, and serves entries whole (read, read_if_present), as
 * raw compressed bytes (read_raw), or fetched now and inflated later (FetchedEntry, using ISA-L
 * with the CRC taken on the fly). Each read insists the data match the sizes the directory
 * declares. ZipWriter collects entries and writes the archive only at commit(). Open and write
 * failures with an OS cause become file-system errors; everything else is a PackageError.
 */
#include "office/zip/zip_archive.h"

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "base/cancel_point.h"
#include "base/fs.h"

namespace zorvik {
namespace {

// Turns a libzip error code into its text through a temporary zip_error_t, released before
// returning.
std::string zip_message(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Why reading an entry stopped short or ran long: libzip's reason when it has one, else
// what was seen (libzip says "No error" when the data merely disagrees with the header).
std::string read_failure(zip_file_t* file, zip_int64_t got, zip_int64_t more,
                         zip_uint64_t declared) {
  // Both reads succeeded, so the bytes disagree with the header: with a declared 100, got 60 and
  // more 0 gives "it holds 60 of the 100 bytes its header declares".
  if (got >= 0 && more >= 0) {
    if (more > 0)
      return fmt::format("it holds more than the {} bytes its header declares", declared);
    return fmt::format("it holds {} of the {} bytes its header declares", got, declared);
  }
  zip_error_t* error = zip_file_get_error(file);
  // libzip's message is used only when it recorded a real error code.
  if (error != nullptr && zip_error_code_zip(error) != ZIP_ER_OK) return zip_file_strerror(file);
  return "the data cannot be read";
}

}  // namespace

// Open failures of the open, no-entry or read kind become a file-system error with errno, falling
// back to ENOENT when errno is 0 and forced to ENOENT when the path does not exist; any other code
// means the file is not a usable zip.
ZipReader::ZipReader(const std::filesystem::path& path) : path_(path) {
  int code = 0;
  // libzip takes paths as UTF-8 text on every system.
  zip_ = zip_open(path_to_utf8(path).c_str(), ZIP_RDONLY, &code);
  if (zip_ == nullptr) {
    if (code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_READ) {
      int err = errno != 0 ? errno : ENOENT;
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) err = ENOENT;
      throw_fs_error(err, path_to_utf8(path), "cannot open");
    }
    throw PackageError(fmt::format("'{}' is not a readable zip package: {}", path_to_utf8(path),
                                   zip_message(code)));
  }
  read_names();
}

// The bytes are moved into the reader before the buffer source is made, so the pointer libzip
// keeps stays valid for the reader's life; the 0 passed as freep leaves freeing to the reader, and
// the source is freed by hand when opening fails.
std::unique_ptr<ZipReader> ZipReader::in_memory(std::string bytes, const std::string& shown) {
  std::unique_ptr<ZipReader> reader(new ZipReader());
  reader->path_ = path_from_utf8(shown);
  reader->bytes_ = std::move(bytes);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(reader->bytes_.data(), reader->bytes_.size(), 0, &error);
  if (source != nullptr) {
    reader->zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (reader->zip_ == nullptr) zip_source_free(source);
  }
  if (reader->zip_ == nullptr) {
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw PackageError(fmt::format("'{}' is not a readable zip package: {}", shown, why));
  }
  zip_error_fini(&error);
  reader->read_names();
  return reader;
}

// archive_size_ comes from the in-memory bytes or the file's size, and is 0 when the size cannot
// be read, which turns off the size check in read_raw. A null name is stored as "" so each
// position in names_ stays equal to the entry's index.
void ZipReader::read_names() {
  if (bytes_.empty()) {
    std::error_code ec;
    archive_size_ = std::filesystem::file_size(path_, ec);
    if (ec) archive_size_ = 0;
  } else {
    archive_size_ = bytes_.size();
  }
  zip_int64_t count = zip_get_num_entries(zip_, 0);
  names_.reserve(static_cast<size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    names_.emplace_back(name ? name : "");
  }
}

// Only the cached names change; libzip still knows the originals, so backslash_names_ tells
// index_of to fall back on names_.
void ZipReader::read_backslashes_as_slashes() {
  for (std::string& entry : names_) {
    if (entry.find('\\') == std::string::npos) continue;
    std::replace(entry.begin(), entry.end(), '\\', '/');
    backslash_names_ = true;
  }
}

// Sorting brings equal names together, so adjacent_find returns the first repeated one in sorted
// order: {"b", "a", "b"} gives "b".
std::optional<std::string> ZipReader::repeated_name() const {
  std::vector<std::string_view> sorted(names_.begin(), names_.end());
  std::sort(sorted.begin(), sorted.end());
  auto twin = std::adjacent_find(sorted.begin(), sorted.end());
  if (twin == sorted.end()) return std::nullopt;
  return std::string(*twin);
}

ZipReader::~ZipReader() {
  if (zip_) zip_discard(zip_);
}

// The fallback search works because names_ was filled in index order, so a position in it is the
// entry's index.
std::optional<std::uint64_t> ZipReader::index_of(std::string_view name) const {
  zip_int64_t index = zip_name_locate(zip_, std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0 && backslash_names_) {
    auto it = std::find(names_.begin(), names_.end(), name);
    if (it != names_.end()) return static_cast<std::uint64_t>(it - names_.begin());
  }
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

std::optional<std::string> ZipReader::read_if_present(std::string_view name,
                                                      std::uint64_t max_size) const {
  auto index = index_of(name);
  if (!index) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(zip_, *index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    throw PackageError(fmt::format("damaged entry '{}' in '{}'", name, path_to_utf8(path_)));
  // The size limit is checked against the declared inflated size before any byte is read.
  if (stat.size > max_size)
    throw PackageError(fmt::format("entry '{}' in '{}' inflates to {} bytes, over the limit of {}",
                                   name, path_to_utf8(path_), stat.size, max_size));
  zip_file_t* file = zip_fopen_index(zip_, *index, 0);
  if (file == nullptr)
    throw PackageError(fmt::format("cannot read entry '{}' of '{}': {}", name, path_to_utf8(path_),
                                   zip_strerror(zip_)));
  std::string data;
  data.resize(static_cast<size_t>(stat.size));
  zip_int64_t got = zip_fread(file, data.data(), stat.size);
  // One byte more than declared must not be readable: a lying header is damage.
  char extra;
  zip_int64_t more = got >= 0 ? zip_fread(file, &extra, 1) : 0;
  bool ok = got == static_cast<zip_int64_t>(stat.size) && more == 0;
  std::string why = ok ? "" : read_failure(file, got, more, stat.size);
  zip_fclose(file);
  if (!ok)
    throw PackageError(
        fmt::format("damaged entry '{}' in '{}': {}", name, path_to_utf8(path_), why));
  return data;
}

std::optional<ByteBuffer> ZipReader::read_buffer_if_present(std::string_view name,
                                                            std::uint64_t max_size) const {
  std::optional<FetchedEntry> entry = fetch_if_present(name, max_size);
  if (!entry) return std::nullopt;
  return std::move(*entry).inflate();
}

// Only deflated entries with all four stat fields and sizes that fit 32 bits take the fast path,
// because inflate_into counts in 32 bits; anything else is read whole now and kept in ready_.
std::optional<FetchedEntry> ZipReader::fetch_if_present(std::string_view name,
                                                        std::uint64_t max_size) const {
  auto index = index_of(name);
  if (!index) return std::nullopt;
  FetchedEntry entry;
  entry.name_ = name;
  entry.archive_ = path_to_utf8(path_);
  zip_stat_t stat;
  zip_stat_init(&stat);
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
  if (zip_stat_index(zip_, *index, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded ||
      stat.comp_method != ZIP_CM_DEFLATE || stat.size > std::numeric_limits<std::uint32_t>::max() ||
      stat.comp_size > std::numeric_limits<std::uint32_t>::max()) {
    // Stored, encrypted or unusual entries, and every refusal, the ordinary way.
    auto data = read_if_present(name, max_size);
    if (!data) return std::nullopt;
    entry.size_ = data->size();
    entry.ready_ = ByteBuffer::copy_of(*data);
    return entry;
  }
  if (stat.size > max_size)
    throw PackageError(fmt::format("entry '{}' in '{}' inflates to {} bytes, over the limit of {}",
                                   name, entry.archive_, stat.size, max_size));
  // The compressed size is passed as the limit, so read_raw accepts exactly the bytes this entry
  // declares.
  entry.compressed_ = std::move(read_raw(name, stat.comp_size).data);
  entry.crc_ = stat.crc;
  entry.size_ = stat.size;
  return entry;
}

// A fetched entry is inflated into a buffer of the declared size, one kSlice at a time, with a
// cancel point between slices.
ByteBuffer FetchedEntry::inflate() && {
  if (ready_) return std::move(*ready_);
  ByteBuffer out(static_cast<std::size_t>(size_));
  // A big part takes a while: a cancel may stop it between slices.
  std::move(*this).inflate_into(out, kSlice, [](std::size_t) {
    cancel_point();
    return true;
  });
  return out;
}

// `out` must hold at least size_ bytes. For ready data, size 10 and slice 4 copy 4, 4 and 2 bytes,
// calling arrived(4), arrived(8), then arrived(10) once at the end; a false from the callback
// stops with false.
bool FetchedEntry::inflate_into(ByteBuffer& out, std::uint32_t slice,
                                const std::function<bool(std::size_t)>& arrived) && {
  if (ready_) {
    const std::size_t step = std::max(slice, std::uint32_t{1});
    for (std::size_t at = 0; at < ready_->size(); at += step) {
      const std::size_t n = std::min(step, ready_->size() - at);
      std::memcpy(out.data() + at, ready_->data() + at, n);
      if (at + n < ready_->size() && !arrived(at + n)) return false;
    }
    return arrived(ready_->size());
  }
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  // The CRC is taken by the inflater as it goes, over each slice of output while the
  // slice is still in the cache, rather than in a second pass over the whole part.
  state->crc_flag = ISAL_GZIP_NO_HDR;
  state->next_in = reinterpret_cast<std::uint8_t*>(compressed_.data());
  state->avail_in = static_cast<std::uint32_t>(compressed_.size());
  state->next_out = reinterpret_cast<std::uint8_t*>(out.data());
  const auto size = static_cast<std::uint32_t>(size_);
  int rc = ISAL_DECOMP_OK;
  while (rc == ISAL_DECOMP_OK && state->block_state != ISAL_BLOCK_FINISH &&
         state->total_out < size) {
    const std::uint32_t before = state->total_out;
    // Output is offered in slices of at least one byte and never past the declared size: size 10
    // and slice 4 give 4, 4, then 2.
    state->avail_out = std::min(std::max(slice, std::uint32_t{1}), size - before);
    rc = isal_inflate(state.get());
    // No progress without reaching the final block means the input ran out; the check after the
    // loop reports it.
    if (state->total_out == before && state->block_state != ISAL_BLOCK_FINISH) break;  // cut short
    // The callback is skipped once the full size is out, since the final arrived(size_) call below
    // covers it.
    if (rc == ISAL_DECOMP_OK && state->total_out < size && !arrived(state->total_out)) return false;
  }
  // The stream must end exactly at the declared size: no byte more, none fewer.
  if (rc == ISAL_DECOMP_OK && state->block_state != ISAL_BLOCK_FINISH) {
    std::uint8_t extra;  // anything past the declared size is a fault
    state->next_out = &extra;
    state->avail_out = 1;
    rc = isal_inflate(state.get());
  }
  // Whole means the stream ended cleanly at exactly the declared size; only then is a mismatch
  // blamed on the checksum.
  const bool whole =
      rc == ISAL_DECOMP_OK && state->block_state == ISAL_BLOCK_FINISH && state->total_out == size_;
  if (!whole || state->crc != crc_)
    throw PackageError(fmt::format("damaged entry '{}' in '{}': {}", name_, archive_,
                                   whole ? "its checksum does not match"
                                         : "its compressed data does not inflate to the "
                                           "declared size"));
  return arrived(size_);
}

std::string ZipReader::read(std::string_view name, std::uint64_t max_size) const {
  auto data = read_if_present(name, max_size);
  if (!data)
    throw PackageError(
        fmt::format("'{}' has no part '{}'", path_to_utf8(path_), std::string(name)));
  return std::move(*data);
}

// Returns the entry's bytes as stored (ZIP_FL_COMPRESSED) with its method, CRC and inflated size.
// Encrypted entries are rejected, and a zero-length entry skips the data read but still gets the
// one-byte overrun probe.
RawEntry ZipReader::read_raw(std::string_view name, std::uint64_t max_size) const {
  auto index = index_of(name);
  if (!index)
    throw PackageError(
        fmt::format("'{}' has no part '{}'", path_to_utf8(path_), std::string(name)));
  zip_stat_t stat;
  zip_stat_init(&stat);
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                                   ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
  if (zip_stat_index(zip_, *index, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded)
    throw PackageError(fmt::format("damaged entry '{}' in '{}'", name, path_to_utf8(path_)));
  if (stat.encryption_method != ZIP_EM_NONE)
    throw PackageError(fmt::format("entry '{}' in '{}' is encrypted", name, path_to_utf8(path_)));
  if (stat.comp_size > max_size)
    throw PackageError(fmt::format("entry '{}' in '{}' takes {} bytes, over the limit of {}", name,
                                   path_to_utf8(path_), stat.comp_size, max_size));
  // A damaged directory may claim more bytes than the whole archive holds.
  if (archive_size_ != 0 && stat.comp_size > archive_size_)
    throw PackageError(
        fmt::format("damaged entry '{}' in '{}': it claims {} bytes, more than the "
                    "archive holds",
                    name, path_to_utf8(path_), stat.comp_size));
  RawEntry entry;
  entry.name = std::string(name);
  entry.method = stat.comp_method;
  entry.crc = stat.crc;
  entry.size = stat.size;
  zip_file_t* file = zip_fopen_index(zip_, *index, ZIP_FL_COMPRESSED);
  if (file == nullptr)
    throw PackageError(fmt::format("cannot read entry '{}' of '{}': {}", name, path_to_utf8(path_),
                                   zip_strerror(zip_)));
  entry.data.resize(static_cast<size_t>(stat.comp_size));
  zip_int64_t got = stat.comp_size == 0 ? 0 : zip_fread(file, entry.data.data(), stat.comp_size);
  char extra;
  zip_int64_t more = got >= 0 ? zip_fread(file, &extra, 1) : 0;
  bool ok = got == static_cast<zip_int64_t>(stat.comp_size) && more == 0;
  std::string why = ok ? "" : read_failure(file, got, more, stat.comp_size);
  zip_fclose(file);
  if (!ok)
    throw PackageError(
        fmt::format("damaged entry '{}' in '{}': {}", name, path_to_utf8(path_), why));
  return entry;
}

// ZIP_TRUNCATE starts from an empty archive even when the file exists; open failures become a
// file-system error, with EACCES when errno is 0.
ZipWriter::ZipWriter(const std::filesystem::path& path) : path_(path) {
  int code = 0;
  zip_ = zip_open(path_to_utf8(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip_ == nullptr) {
    if (code == ZIP_ER_OPEN || code == ZIP_ER_TMPOPEN)
      throw_fs_error(errno != 0 ? errno : EACCES, path_to_utf8(path), "cannot write");
    throw PackageError(
        fmt::format("cannot create '{}': {}", path_to_utf8(path), zip_message(code)));
  }
}

// A writer dropped before commit() discards its entries without writing.
ZipWriter::~ZipWriter() {
  if (zip_) zip_discard(zip_);
}

// The bytes stay in buffers_ until commit, because the buffer source refers to them without
// copying; ZIP_FL_OVERWRITE lets a later add of the same name replace the earlier entry.
void ZipWriter::add(std::string_view name, std::string data, int level) {
  buffers_.push_back(std::make_unique<std::string>(std::move(data)));
  const std::string& bytes = *buffers_.back();
  zip_source_t* source = zip_source_buffer(zip_, bytes.data(), bytes.size(), 0);
  if (source == nullptr) throw PackageError(zip_strerror(zip_));
  zip_int64_t index =
      zip_file_add(zip_, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    throw PackageError(fmt::format("cannot add '{}': {}", name, zip_strerror(zip_)));
  }
  zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                           static_cast<zip_uint32_t>(level));
}

// The entry is taken over in its compressed form, without inflating and deflating it again.
void ZipWriter::copy_raw(const ZipReader& source, std::string_view name) {
  auto index = source.index_of(name);
  if (!index) throw PackageError(fmt::format("no part '{}' to copy", name));
  zip_source_t* src = zip_source_zip(zip_, source.handle(), *index, ZIP_FL_COMPRESSED, 0, -1);
  if (src == nullptr) throw PackageError(zip_strerror(zip_));
  if (zip_file_add(zip_, std::string(name).c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(src);
    throw PackageError(fmt::format("cannot copy '{}': {}", name, zip_strerror(zip_)));
  }
}

// zip_ is cleared first so the destructor cannot discard it a second time; on failure the message
// and system code are read before zip_discard releases the handle, and buffers_ is freed only
// after a successful close.
void ZipWriter::commit() {
  zip_t* zip = zip_;
  zip_ = nullptr;
  if (zip_close(zip) != 0) {
    std::string why = zip_strerror(zip);
    int sys = zip_error_code_system(zip_get_error(zip));
    zip_discard(zip);
    if (sys != 0) throw_fs_error(sys, path_to_utf8(path_), "cannot write");
    throw PackageError(fmt::format("cannot write '{}': {}", path_to_utf8(path_), why));
  }
  buffers_.clear();
}

}  // namespace zorvik
