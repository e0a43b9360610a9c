// TextSet: a set of texts that grows for a whole run, such as the names of the files it
// wrote, in little more memory than the texts themselves.
//
//   TextSet names;
//   if (!names.insert(name)) name += "_2";   // insert() says whether the text was new
//
// Each text is copied once into blocks that are never moved and is found through an open
// table of 32-bit indexes, so an entry takes its bytes and 24 to 32 more. A std::set of
// strings takes a node of 64 bytes and, past 15 bytes, a heap block of its own per text;
// a std::filesystem::path a block more for each of its components: hundreds of bytes a
// name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zorvik {

class TextSet {
 public:
  // Adds a copy of `text`; false, adding nothing, when the set holds it already.
  bool insert(std::string_view text);
  bool contains(std::string_view text) const;
  std::size_t size() const { return texts_.size(); }

 private:
  // The slot that holds `text`, or the empty slot where it would go.
  std::size_t slot_of(std::string_view text) const;
  void grow_table();
  std::string_view keep(std::string_view text);

  std::vector<std::unique_ptr<char[]>> blocks_;  // the texts' bytes, never moved
  char* free_ = nullptr;                         // the unused end of the last block
  std::size_t free_size_ = 0;
  std::size_t next_block_ = 256;         // each block twice the last, up to 64 KiB
  std::vector<std::string_view> texts_;  // in order of insertion
  std::vector<std::uint32_t> slots_;     // 0: empty; else an index into texts_ plus one
};

}  // namespace zorvik
