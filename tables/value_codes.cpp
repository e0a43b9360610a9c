#include "tables/value_codes.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace zorvik {
namespace {

// FNV-1a over 8 bytes at a time, finished with a 64-bit mix: quick for the short texts
// of personal data and spread well enough for a table of powers of two.
std::uint64_t hash_text(std::string_view text) {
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
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

std::uint64_t mix(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  key *= 0xc4ceb9fe1a85ec53ULL;
  key ^= key >> 33;
  return key;
}

std::size_t capacity_for(std::size_t expected) {
  return std::bit_ceil(std::max<std::size_t>(16, expected * 2));
}

void check_room(std::size_t count) {
  if (count >= 0xFFFFFFFEu) throw std::length_error("too many distinct values");
}

}  // namespace

TextCodes::TextCodes(std::size_t expected) : slots_(capacity_for(expected)) {
  texts_.reserve(expected);
}

std::uint32_t TextCodes::code(std::string_view text) {
  const std::uint64_t h = hash_text(text);
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.code == kEmpty) {
      check_room(texts_.size());
      slot = {tag, static_cast<std::uint32_t>(texts_.size())};
      texts_.push_back(text);
      if (texts_.size() * 2 > slots_.size()) grow();
      return static_cast<std::uint32_t>(texts_.size() - 1);
    }
    if (slot.hash == tag && texts_[slot.code] == text) return slot.code;
  }
}

void TextCodes::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.code == kEmpty) continue;
    std::size_t i = hash_text(texts_[slot.code]) & mask;
    while (slots_[i].code != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

NumberCodes::NumberCodes(std::size_t expected) : slots_(capacity_for(expected)) {}

std::uint32_t NumberCodes::code(std::uint64_t key) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = mix(key) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.code == kEmpty) {
      check_room(count_);
      slot = {key, static_cast<std::uint32_t>(count_++)};
      const std::uint32_t code = slot.code;
      if (count_ * 2 > slots_.size()) grow();
      return code;
    }
    if (slot.key == key) return slot.code;
  }
}

void NumberCodes::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.code == kEmpty) continue;
    std::size_t i = mix(slot.key) & mask;
    while (slots_[i].code != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace zorvik
