#include "tables/value_codes.h"

#include <cstring>

namespace zorvik {
namespace {

std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

// FNV-1a over 8 bytes at a time, then a 64-bit mix: quick for the short texts of personal
// data and spread well enough for tables of powers of two.
std::uint64_t hash_value(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ text.size();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    h = (h ^ word) * 0x100000001b3ULL;
    h ^= h >> 29;
  }
  if (i < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, text.size() - i);
    h = (h ^ word) * 0x100000001b3ULL;
  }
  return finish(h);
}

std::uint64_t hash_value(std::uint64_t number) {
  return finish(number);
}

}  // namespace zorvik
