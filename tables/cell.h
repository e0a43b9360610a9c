// Cell: one cell of a table, text or missing.
//
// A cell reads like a std::optional of text. Missing (Cell(), std::nullopt) is distinct
// from every text, the empty text included; `*cell` and `cell.value()` give the text as a
// std::string_view, and `cell->size()` works as on a view.
//
// Texts of up to 15 bytes are kept in the cell itself. Longer ones live in a block of
// text that cells share by reference: a block of its own for a cell made from one text,
// or a large block holding the texts of many cells, made by a CellArena (tables read from
// workbooks are built so: a sheet's texts take a few allocations instead of one each).
// Copying a cell copies no long text; a block is freed with the last cell that refers to
// it. Different cells may be copied, read and destroyed on different threads at once,
// even when they share a block.
//
// A view from *cell is valid while the cell lives unchanged; for a short text it points
// into the cell itself (as a short std::string's does), so it does not survive moving
// the cell, growing the vector that holds it, say.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace zorvik {

namespace cell_detail {

// A reference-counted block of bytes; the bytes follow the header. An arena block is
// aligned to its own size, so that any byte of it finds the header by masking.
struct alignas(16) TextBlock {
  static constexpr std::size_t kArenaSize = std::size_t{1} << 18;  // and its alignment

  std::atomic<std::uint64_t> refs{1};
  bool arena = false;

  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  // A block with room for `capacity` bytes, held once.
  static TextBlock* make(std::size_t capacity);
  // An arena block of kArenaSize bytes in all, held once.
  static TextBlock* make_arena();
  void acquire() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(this);
  }

 private:
  static void destroy(TextBlock* block) noexcept;
};

static_assert(sizeof(TextBlock) == 16);

}  // namespace cell_detail

class Cell {
 public:
  static constexpr std::size_t kSmallSize = 15;

  Cell() noexcept = default;
  Cell(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  Cell(std::string_view text) {     // NOLINT: a text is a cell
    if (text.size() <= kSmallSize) {
      std::memcpy(raw_, text.data(), text.size());
      raw_[kTag] = static_cast<char>(text.size());
    } else {
      make_own(text);
    }
  }
  Cell(const std::string& text) : Cell(std::string_view(text)) {}  // NOLINT
  Cell(const char* text) : Cell(std::string_view(text)) {}         // NOLINT
  Cell(const std::optional<std::string>& text) {                   // NOLINT
    if (text) *this = Cell(std::string_view(*text));
  }

  Cell(const Cell& other) noexcept {
    if (other.is_shared()) other.block()->acquire();
    std::memcpy(raw_, other.raw_, sizeof raw_);
  }
  Cell(Cell&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.raw_[kTag] = kMissing;
  }
  Cell& operator=(const Cell& other) noexcept {
    if (this != &other) {
      if (other.is_shared()) other.block()->acquire();
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
    }
    return *this;
  }
  Cell& operator=(Cell&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.raw_[kTag] = kMissing;
    }
    return *this;
  }
  ~Cell() { release(); }

  bool has_value() const noexcept { return raw_[kTag] != kMissing; }
  explicit operator bool() const noexcept { return has_value(); }

  // The text; the empty view when missing (as the callers of * check first).
  std::string_view operator*() const noexcept { return view(); }
  // cell->size(), cell->empty(), … on the text.
  struct Arrow {
    std::string_view text;
    const std::string_view* operator->() const noexcept { return &text; }
  };
  Arrow operator->() const noexcept { return Arrow{view()}; }
  // The text; throws std::bad_optional_access when missing.
  std::string_view value() const {
    if (!has_value()) throw std::bad_optional_access();
    return view();
  }
  std::string value_or(std::string_view fallback) const {
    return std::string(has_value() ? view() : fallback);
  }
  // The text as a std::string, or nothing: for the interfaces that take that.
  std::optional<std::string> to_optional() const {
    if (!has_value()) return std::nullopt;
    return std::string(view());
  }
  void reset() noexcept {
    release();
    raw_[kTag] = kMissing;
  }

  friend bool operator==(const Cell& a, const Cell& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || a.view() == b.view();
  }
  friend bool operator==(const Cell& a, std::string_view b) noexcept {
    return a.has_value() && a.view() == b;
  }
  friend bool operator==(const Cell& a, const std::string& b) noexcept {
    return a == std::string_view(b);
  }
  friend bool operator==(const Cell& a, const char* b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const Cell& a, std::nullopt_t) noexcept { return !a.has_value(); }

 private:
  friend class CellArena;

  // The last byte tells what the cell holds: the length of a short text kept in the bytes
  // before it, or one of these. A long text's place and length are kept at the start; its
  // block is the header just before the text (a block of its own) or found by masking the
  // text's address (an arena block).
  static constexpr std::size_t kTag = 15;
  static constexpr char kMissing = static_cast<char>(0xFF);
  static constexpr char kOwn = static_cast<char>(0xFE);
  static constexpr char kArena = static_cast<char>(0xFD);
  static constexpr std::size_t kSizeAt = sizeof(const char*);

  // A cell viewing `size` bytes at `data` inside an arena block, which the caller has
  // acquired for it.
  Cell(const char* data, std::size_t size) noexcept { set_long(data, size, kArena); }

  bool is_shared() const noexcept { return raw_[kTag] == kOwn || raw_[kTag] == kArena; }
  const char* long_data() const noexcept {
    const char* data;
    std::memcpy(&data, raw_, sizeof data);
    return data;
  }
  std::string_view view() const noexcept {
    const char tag = raw_[kTag];
    if (tag == kMissing) return {};
    if (tag == kOwn || tag == kArena) {
      std::uint32_t size;
      std::memcpy(&size, raw_ + kSizeAt, sizeof size);
      return {long_data(), size};
    }
    return {raw_, static_cast<std::size_t>(tag)};
  }
  cell_detail::TextBlock* block() const noexcept {
    const char* data = long_data();
    if (raw_[kTag] == kOwn)
      return reinterpret_cast<cell_detail::TextBlock*>(const_cast<char*>(data)) - 1;
    return reinterpret_cast<cell_detail::TextBlock*>(reinterpret_cast<std::uintptr_t>(data) &
                                                     ~(cell_detail::TextBlock::kArenaSize - 1));
  }
  void set_long(const char* data, std::size_t size, char tag) noexcept {
    const auto size32 = static_cast<std::uint32_t>(size);
    std::memcpy(raw_, &data, sizeof data);
    std::memcpy(raw_ + kSizeAt, &size32, sizeof size32);
    raw_[kTag] = tag;
  }
  void make_own(std::string_view text);
  void release() noexcept {
    if (is_shared()) block()->release();
  }

  alignas(8) char raw_[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kMissing};
};

static_assert(sizeof(Cell) == 16);

// Makes cells whose long texts share large blocks. The cells are ordinary cells and keep
// their blocks alive when the arena is gone. Not for two threads at once.
class CellArena {
 public:
  CellArena() = default;
  ~CellArena();
  CellArena(const CellArena&) = delete;
  CellArena& operator=(const CellArena&) = delete;

  // A cell holding a copy of `text`.
  Cell make(std::string_view text) {
    if (text.size() <= Cell::kSmallSize) return Cell(text);
    if (text.size() > capacity_ - used_ && !next_block(text.size())) return Cell(text);
    char* data = block_->bytes() + used_;
    std::memcpy(data, text.data(), text.size());
    used_ += text.size();
    block_->acquire();
    return Cell(data, text.size());
  }

 private:
  // Starts a new block for a text of `size` bytes; false when that text is better off in
  // a block of its own.
  bool next_block(std::size_t size);

  cell_detail::TextBlock* block_ = nullptr;
  std::size_t used_ = 0, capacity_ = 0;
};

// A cell as text: missing reads as "nan".
inline std::string cell_text(const Cell& cell) {
  return cell ? std::string(*cell) : std::string("nan");
}

}  // namespace zorvik
