/*
 * Keeps each distinct text once: keep() copies its bytes into blocks that are never moved, texts_
 * holds views of them in insertion order, and slots_ is an open table with linear probing whose
 * entries point into texts_.
 */
#include "base/text_set.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace zorvik {
namespace {

constexpr std::size_t kMaxBlock = std::size_t{64} << 10;

}  // namespace

bool TextSet::insert(std::string_view text) {
  // At most half of the slots are taken, so that a probe ends soon.
  if (2 * (texts_.size() + 1) > slots_.size()) grow_table();
  // The growth above leaves at least one empty slot, which slot_of needs to stop; e.g. the ninth
  // text meets 16 slots and, as 2*9 > 16, first doubles them to 32.
  const std::size_t slot = slot_of(text);
  if (slots_[slot] != 0) return false;
  if (texts_.size() >= std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("TextSet: too many texts");
  texts_.push_back(keep(text));
  // Storing the index plus one leaves 0 free to mean an empty slot.
  slots_[slot] = static_cast<std::uint32_t>(texts_.size());
  return true;
}

bool TextSet::contains(std::string_view text) const {
  return !slots_.empty() && slots_[slot_of(text)] != 0;
}

std::size_t TextSet::slot_of(std::string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  // The mask works as a modulo because the size is always 16 times a power of two.
  for (std::size_t slot = std::hash<std::string_view>{}(text)&mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = slots_[slot];
    if (entry == 0 || texts_[entry - 1] == text) return slot;
  }
}

void TextSet::grow_table() {
  slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    std::size_t slot = std::hash<std::string_view>{}(texts_[i]) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

std::string_view TextSet::keep(std::string_view text) {
  // The empty text takes no bytes; an empty view still equals only another empty text.
  if (text.empty()) return {};
  if (text.size() > free_size_) {
    // A text longer than the next block gets a block of its own; the last one's free end
    // stays in use.
    if (text.size() > next_block_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
      std::memcpy(blocks_.back().get(), text.data(), text.size());
      return {blocks_.back().get(), text.size()};
    }
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(next_block_));
    free_ = blocks_.back().get();
    free_size_ = next_block_;
    // Block sizes run 256, 512, and so on up to 64 KiB, then stay there.
    next_block_ = std::min(2 * next_block_, kMaxBlock);
  }
  std::memcpy(free_, text.data(), text.size());
  std::string_view kept(free_, text.size());
  free_ += text.size();
  free_size_ -= text.size();
  return kept;
}

}  // namespace zorvik
