// Dense codes for distinct values, for the searches that group a big table's rows by
// their cells (repeats, counts, combinations of columns).
//
//   TextCodes codes(column.size());
//   for (const Cell& cell : column) row_code.push_back(codes.code(*cell));  // 0, 1, 0, 2, …
//
// The first distinct value gets code 0, the next new one 1, and so on. The maps are open
// addressing over flat arrays: no allocation per value, which is what makes them several
// times faster than std::unordered_map for millions of cells. TextCodes keeps views of
// the texts it is given; they must outlive it. Over 4 billion distinct values throw
// std::length_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace zorvik {

std::uint64_t hash_value(std::string_view text);
std::uint64_t hash_value(std::uint64_t number);

template <typename Value>
class ValueCodes {
 public:
  // `expected` values at most; the table itself starts small and grows as values come.
  explicit ValueCodes(std::size_t expected = 0) : slots_(kFirstSlots) { values_.reserve(expected); }

  // The code of `value`, given a new one when it is new.
  std::uint32_t code(Value value) {
    const auto hash = static_cast<std::uint32_t>(hash_value(value));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.code == kEmpty) {
        if (values_.size() >= kEmpty - 1) throw std::length_error("too many distinct values");
        const auto code = static_cast<std::uint32_t>(values_.size());
        slot = {hash, code};
        values_.push_back(value);
        if (values_.size() * 2 > slots_.size()) grow();
        return code;
      }
      if (slot.hash == hash && values_[slot.code] == value) return slot.code;
    }
  }
  std::size_t size() const { return values_.size(); }
  Value value(std::uint32_t code) const { return values_[code]; }

 private:
  // The low 32 bits of the value's hash place it at every table size (a table never
  // has more than 2^32 slots) and tell most unequal values apart without comparing.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t code = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  static constexpr std::size_t kFirstSlots = 1024;

  void grow() {
    std::vector<Slot> old(slots_.size() * 4);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.code == kEmpty) continue;
      std::size_t i = slot.hash & mask;
      while (slots_[i].code != kEmpty) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<Value> values_;
};

using TextCodes = ValueCodes<std::string_view>;
using NumberCodes = ValueCodes<std::uint64_t>;  // pairs of codes, say

}  // namespace zorvik
