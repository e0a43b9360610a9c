// ByteBuffer: bytes that are written before they are read.
//
// A std::string of n bytes is zero-filled when it is sized, which for a part of a
// hundred megabytes costs more than inflating into it. A ByteBuffer allocates without
// filling; its owner writes every byte it then reads. It moves, never copies.
//
// A large buffer (kLargeBuffer and more) is mapped from the system directly and asked
// for huge pages where the system offers them on request: touching 70 MB for the first
// time then takes a third of the time it takes in 4 KiB pages.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace zorvik {

class ByteBuffer {
 public:
  static constexpr std::size_t kLargeBuffer = std::size_t{8} << 20;

  ByteBuffer() = default;
  // `size` bytes of unspecified content. Throws std::bad_alloc.
  explicit ByteBuffer(std::size_t size);
  // A copy of `bytes`.
  static ByteBuffer copy_of(std::string_view bytes) {
    ByteBuffer buffer(bytes.size());
    if (!bytes.empty()) std::char_traits<char>::copy(buffer.data(), bytes.data(), bytes.size());
    return buffer;
  }

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_.get(), size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: read as text everywhere

  // Forgets the bytes past `size` (which must not exceed size()).
  void shrink(std::size_t size) { size_ = size < size_ ? size : size_; }

 private:
  // Gives the memory back the way it was taken: mapped (`mapped` bytes) or from new[].
  struct Release {
    std::size_t mapped;  // 0: from new[]
    void operator()(char* data) const;
  };
  std::unique_ptr<char[], Release> data_;
  std::size_t size_ = 0;
};

}  // namespace zorvik
