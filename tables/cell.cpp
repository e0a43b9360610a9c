#include "tables/cell.h"

#include <limits>
#include <new>
#include <stdexcept>

namespace zorvik {

namespace cell_detail {

TextBlock* TextBlock::make(std::size_t capacity) {
  void* memory = ::operator new(sizeof(TextBlock) + capacity);
  return new (memory) TextBlock();
}

void TextBlock::destroy(TextBlock* block) noexcept {
  block->~TextBlock();
  ::operator delete(block);
}

}  // namespace cell_detail

namespace {

// A block of the arena: large enough that a sheet's texts take few, small enough that a
// few cells kept from a big table keep little else alive.
constexpr std::size_t kArenaBlock = (std::size_t{1} << 18) - sizeof(cell_detail::TextBlock) - 64;

}  // namespace

void Cell::make_shared(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a cell text of 4 GiB or more");
  cell_detail::TextBlock* block = cell_detail::TextBlock::make(text.size());
  std::memcpy(block->bytes(), text.data(), text.size());
  set_shared(block, block->bytes(), text.size());
}

CellArena::~CellArena() {
  if (block_ != nullptr) block_->release();
}

bool CellArena::next_block(std::size_t size) {
  if (size > kArenaBlock / 8) return false;
  if (block_ != nullptr) block_->release();
  block_ = nullptr;  // stays so, with no room, if the allocation throws
  used_ = capacity_ = 0;
  block_ = cell_detail::TextBlock::make(kArenaBlock);
  capacity_ = kArenaBlock;
  return true;
}

}  // namespace zorvik
