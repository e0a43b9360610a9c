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

TextBlock* TextBlock::make_arena() {
  void* memory = ::operator new (kArenaSize, std::align_val_t{kArenaSize});
  auto* block = new (memory) TextBlock();
  block->arena = true;
  return block;
}

void TextBlock::destroy(TextBlock* block) noexcept {
  const bool arena = block->arena;
  block->~TextBlock();
  if (arena)
    ::operator delete (block, std::align_val_t{kArenaSize});
  else
    ::operator delete(block);
}

}  // namespace cell_detail

namespace {

// The room for texts in an arena block: large enough that a sheet's texts take few
// blocks, small enough that a few cells kept from a big table keep little else alive.
constexpr std::size_t kArenaRoom =
    cell_detail::TextBlock::kArenaSize - sizeof(cell_detail::TextBlock);

}  // namespace

void Cell::make_own(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a cell text of 4 GiB or more");
  cell_detail::TextBlock* block = cell_detail::TextBlock::make(text.size());
  std::memcpy(block->bytes(), text.data(), text.size());
  set_long(block->bytes(), text.size(), kOwn);
}

CellArena::~CellArena() {
  if (block_ != nullptr) block_->release();
}

bool CellArena::next_block(std::size_t size) {
  if (size > kArenaRoom / 8) return false;
  if (block_ != nullptr) block_->release();
  block_ = nullptr;  // stays so, with no room, if the allocation throws
  used_ = capacity_ = 0;
  block_ = cell_detail::TextBlock::make_arena();
  capacity_ = kArenaRoom;
  return true;
}

}  // namespace zorvik
