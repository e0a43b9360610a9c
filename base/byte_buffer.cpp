#include "base/byte_buffer.h"

#include <sys/mman.h>

#include <new>

namespace zorvik {

ByteBuffer::ByteBuffer(std::size_t size) : size_(size) {
  if (size < kLargeBuffer) {
    data_ = std::unique_ptr<char[], Release>(new char[size], Release{0});
    return;
  }
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(mapped, size, MADV_HUGEPAGE);  // a hint: without huge pages all works the same
#endif
  data_ = std::unique_ptr<char[], Release>(static_cast<char*>(mapped), Release{size});
}

void ByteBuffer::Release::operator()(char* data) const {
  if (mapped != 0) {
    munmap(data, mapped);
  } else {
    delete[] data;
  }
}

}  // namespace zorvik
