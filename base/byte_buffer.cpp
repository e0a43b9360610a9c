/*
 * Allocates ByteBuffer storage from new[] below kLargeBuffer and as mapped pages from it up;
 * Release returns each the way it came.
 */
#include "base/byte_buffer.h"

#include <new>

#include "base/system_io.h"

namespace zorvik {

ByteBuffer::ByteBuffer(std::size_t size) : size_(size) {
  if (size < kLargeBuffer) {
    data_ = std::unique_ptr<char[], Release>(new char[size], Release{0});
    return;
  }
  void* pages = sys::reserve_pages(size);
  if (pages == nullptr) throw std::bad_alloc();
  // Release keeps the size that release_pages needs.
  data_ = std::unique_ptr<char[], Release>(static_cast<char*>(pages), Release{size});
}

void ByteBuffer::Release::operator()(char* data) const {
  if (mapped != 0) {
    sys::release_pages(data, mapped);
  } else {
    delete[] data;
  }
}

}  // namespace zorvik
