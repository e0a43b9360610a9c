// Dense codes for distinct values, for the searches that group a big table's rows by
// their cells (repeats, counts, combinations of columns).
//
//   TextCodes codes(column.size());
//   for (const Cell& cell : column) row_code.push_back(codes.code(*cell));  // 0, 1, 0, 2, …
//
// The first distinct value gets code 0, the next new one 1, and so on. The maps are open
// addressing over flat arrays: no allocation per value, which is what makes them several
// times faster than std::unordered_map for millions of cells. TextCodes keeps views of
// the texts it is given; they must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvik {

class TextCodes {
 public:
  explicit TextCodes(std::size_t expected = 0);

  // The code of `text`, given a new one when it is new.
  std::uint32_t code(std::string_view text);
  std::size_t size() const { return texts_.size(); }
  std::string_view text(std::uint32_t code) const { return texts_[code]; }

 private:
  void grow();

  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t code = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<std::string_view> texts_;
};

// The same for 64-bit keys (pairs of codes, say).
class NumberCodes {
 public:
  explicit NumberCodes(std::size_t expected = 0);

  std::uint32_t code(std::uint64_t key);
  std::size_t size() const { return count_; }

 private:
  void grow();

  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t code = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace zorvik
