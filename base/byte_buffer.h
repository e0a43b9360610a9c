// ByteBuffer: bytes that are written before they are read.
//
// A std::string of n bytes is zero-filled when it is sized, which for a part of a
// hundred megabytes costs more than inflating into it. A ByteBuffer allocates without
// filling; its owner writes every byte it then reads. It moves, never copies.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace zorvik {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // `size` bytes of unspecified content.
  explicit ByteBuffer(std::size_t size) : data_(new char[size]), size_(size) {}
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
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

}  // namespace zorvik
