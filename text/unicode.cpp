/*
 * Decodes, checks, repairs and transforms UTF-8 text one code point at a time. Most functions loop
 * over the inline decode_utf8, which handles ASCII and well-formed two-byte sequences itself and
 * passes everything else to decode_utf8_slow; either way `pos` always advances, so malformed input
 * turns into one U+FFFD per bad byte and never stalls a loop. is_valid_utf8 scans sixteen-byte
 * blocks with SSE2 and hands over to valid_utf8_from when a block holds anything longer than two
 * bytes; sanitize_utf8 uses it to skip decoding for text that is already valid. Case mapping and
 * classification answer ASCII and basic Cyrillic directly before asking ICU.
 */
#include "text/unicode.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>

namespace zorvik::text {

// Every failure consumes exactly one byte, so the bytes after it are decoded again on their own:
// "\xC0\xAF" gives two U+FFFD. Lead bytes C0, C1, F5–FF and lone continuation bytes fail at the
// first test.
char32_t decode_utf8_slow(std::string_view utf8, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t extra;
  char32_t cp;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacementCharacter;
  }
  // The sequence needs bytes pos..pos+extra. For example, size 2, pos 0 and a three-byte lead
  // (extra 2) gives 2 >= 2, which counts as cut short.
  if (pos + extra >= utf8.size()) {  // the sequence is cut short
    ++pos;
    return kReplacementCharacter;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kReplacementCharacter;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // `min` rejects overlong forms (E0 80 AF decodes to 0x2F, below 0x800). F4 90 80 80 decodes to
  // 0x110000, which is past the range. ED A0 80 decodes to the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacementCharacter;
  }
  pos += extra + 1;
  return cp;
}

std::u32string to_u32(std::string_view utf8) {
  std::u32string out;
  // No text has more code points than bytes, so the string never has to grow.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(decode_utf8(utf8, pos));
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  // This reserves two bytes per code point. Three- and four-byte characters make the string grow.
  out.reserve(text.size() * 2);
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

namespace {

// Checks utf8[from, end) byte by byte.
bool valid_utf8_from(const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      // Any set high bit means a non-ASCII byte somewhere in the eight. memcpy reads them without
      // any alignment requirement.
      if (chunk & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {  // two bytes: no checks but these
      // Rejecting C0 and C1 is enough to exclude overlong forms. Any C2–DF lead followed by a
      // continuation byte is a valid character.
      if (c < 0xC2 || end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      p += 2;
      continue;
    }
    int n;
    std::uint32_t cp;
    // F5–F7 leads pass here and are rejected later because they exceed 0x10FFFF. F8–FF leads and
    // stray continuation bytes take the `else` branch.
    if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // A lead byte with n continuation bytes needs n + 1 bytes in all.
    if (end - p <= n) return false;
    for (int k = 1; k <= n; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    // The table is indexed by the number of continuation bytes. Only entries 2 and 3 are reached
    // here.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
#if defined(__SSE2__)
  // Text of ASCII and two-byte characters (Cyrillic, accented Latin) sixteen bytes at a
  // time: every lead byte C2–DF must be followed by a continuation byte and every
  // continuation byte preceded by such a lead. A block with anything else (a longer
  // character, C0, C1, F8–FF) is checked byte by byte from there on. The last bytes are
  // checked as a block too, padded with zeros (a lead byte at the very end then meets a
  // zero, as it should fail).
  const __m128i high_bits = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i lead_bits = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i overlong_bits = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i lead = _mm_set1_epi8(static_cast<char>(0xC0));
  enum class Block { Valid, Invalid, Other };
  unsigned carried = 0;  // the previous block ended with a lead byte
  const auto check = [&](__m128i bytes) {
    // `high` marks every byte with its top bit set, `conts` the 10xxxxxx bytes, `leads` the
    // 110xxxxx bytes (C0–DF) and `overlong` the bytes C0 and C1.
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (high == 0 && carried == 0) return Block::Valid;
    const unsigned conts = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, high_bits), continuation)));
    const unsigned leads = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, lead_bits), lead)));
    const unsigned overlong = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, overlong_bits), lead)));
    // A high byte that is neither a continuation nor a two-byte lead (E0–FF), or any C0 or C1
    // byte, sends the block to the byte-wise check.
    if ((conts | leads) != high || overlong != 0) return Block::Other;
    // Each continuation byte must sit exactly one place after a lead, and each lead must have one
    // after it. A lead in byte 15 moves into bit 0 of the next block through `carried`. For "Ж"
    // (D0 96), leads = 0b01 and conts = 0b10, so they match. When `carried` meets a block with no
    // high bytes, bit 0 is set but conts is 0, so the block is Invalid.
    if ((((leads << 1) | carried) & 0xFFFF) != conts) return Block::Invalid;
    carried = leads >> 15;
    return Block::Valid;
  };
  for (; end - p >= 16; p += 16) {
    switch (check(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))) {
      case Block::Valid:
        continue;
      case Block::Invalid:
        return false;
      case Block::Other:
        // The check starts one byte back when the previous block ended with a lead, because that
        // lead's continuation byte lies in this block.
        return valid_utf8_from(p - carried, end);
    }
  }
  // Text that ends exactly at a block edge is valid only if no lead byte is still waiting for its
  // continuation.
  if (p == end) return carried == 0;
  alignas(16) unsigned char last[16] = {};
  std::memcpy(last, p, static_cast<std::size_t>(end - p));
  switch (check(_mm_load_si128(reinterpret_cast<const __m128i*>(last)))) {
    case Block::Valid:
      return true;
    case Block::Invalid:
      return false;
    case Block::Other:
      break;
  }
  // The byte-wise check reads the real bytes from `end`, not the zero padding.
  return valid_utf8_from(p - carried, end);
#else
  return valid_utf8_from(p, end);
#endif
}

std::string sanitize_utf8(std::string_view utf8) {
  if (is_valid_utf8(utf8)) return std::string(utf8);
  std::string out;
  // Each bad byte becomes three bytes (EF BF BD), so the output can be longer than the input.
  out.reserve(utf8.size() + 8);
  for (std::size_t pos = 0; pos < utf8.size();) append_utf8(out, decode_utf8(utf8, pos));
  return out;
}

std::string without_xml_forbidden(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // The loop works on bytes, not characters. Bytes below 0x20 never occur inside a multi-byte
  // sequence, so dropping them cannot split a character.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
    if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
      i += 2;
      continue;
    }
    out += utf8[i];
  }
  return out;
}

std::size_t length(std::string_view utf8) {
  std::size_t count = 0;
  // Each malformed byte counts as one character, since it decodes as its own U+FFFD.
  for (std::size_t pos = 0; pos < utf8.size();) {
    decode_utf8(utf8, pos);
    ++count;
  }
  return count;
}

std::string_view first_chars(std::string_view utf8, std::size_t count) {
  std::size_t pos = 0;
  // The prefix always ends where a decoded character ends. A count of 0 gives an empty view.
  for (std::size_t n = 0; n < count && pos < utf8.size(); ++n) decode_utf8(utf8, pos);
  return utf8.substr(0, pos);
}

bool is_white_space_slow(char32_t cp) {
  return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

bool is_letter(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_isalpha(static_cast<UChar32>(cp));
}

bool is_digit(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  return u_isdigit(static_cast<UChar32>(cp));
}

char32_t to_lower(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
  // Basic Cyrillic capitals map by a fixed offset without ICU: Ж (0x416) becomes ж (0x436). Ё
  // (0x401) lies outside this range and goes to ICU.
  if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;  // А..Я
  if (cp >= 0x430 && cp <= 0x44F) return cp;         // а..я
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
}

char32_t to_upper(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;  // а..я
  if (cp >= 0x410 && cp <= 0x42F) return cp;         // А..Я
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp)));
}

char32_t to_title(char32_t cp) {
  // For ASCII and basic Cyrillic, title case equals upper case. ICU tells them apart for
  // characters such as ǆ, whose title case is ǅ.
  if (cp < 0x80 || (cp >= 0x410 && cp <= 0x44F)) return to_upper(cp);
  return static_cast<char32_t>(u_totitle(static_cast<UChar32>(cp)));
}

namespace {

template <typename Map>
std::string map_chars(std::string_view utf8, Map map) {
  std::string out;
  out.reserve(utf8.size());
  bool first = true;
  for (std::size_t pos = 0; pos < utf8.size();) {
    // Every code point is decoded and re-encoded, so malformed bytes come out as U+FFFD. `first`
    // is true only for the first character.
    append_utf8(out, map(decode_utf8(utf8, pos), first));
    first = false;
  }
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  return map_chars(utf8, [](char32_t cp, bool) { return to_lower(cp); });
}

std::string to_upper(std::string_view utf8) {
  return map_chars(utf8, [](char32_t cp, bool) { return to_upper(cp); });
}

std::string capitalize(std::string_view utf8) {
  return map_chars(utf8,
                   [](char32_t cp, bool first) { return first ? to_title(cp) : to_lower(cp); });
}

std::u32string capitalize(std::u32string_view text) {
  std::u32string out(text);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = i == 0 ? to_title(out[i]) : to_lower(out[i]);
  return out;
}

std::string_view trim(std::string_view utf8) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_utf8(utf8, next))) break;
    begin = next;
  }
  std::size_t end = utf8.size();
  while (end > begin) {
    // Step back to the start of the last character (at most three continuation bytes).
    std::size_t start = end - 1;
    // `start > begin` keeps the backward walk from crossing into the part already trimmed at the
    // front.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80)
      --start;
    std::size_t pos = start;
    const char32_t cp = decode_utf8(utf8, pos);
    // For "a\x80" the walk reaches 'a', whose decoding ends at byte 1 rather than 2. The last byte
    // is then taken alone as U+FFFD, which is not white space, so trimming stops.
    if (pos != end) start = end - 1;  // not one whole character: a stray byte
    if (!is_white_space(pos == end ? cp : kReplacementCharacter)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view utf8) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    // Malformed bytes decode as U+FFFD and so count as part of a word. The words are views into
    // `utf8` and stay valid only while it does.
    const bool space = is_white_space(decode_utf8(utf8, pos));
    if (space && in_word) {
      words.push_back(utf8.substr(word_start, start - word_start));
      in_word = false;
    } else if (!space && !in_word) {
      word_start = start;
      in_word = true;
    }
  }
  if (in_word) words.push_back(utf8.substr(word_start));
  return words;
}

std::string collapse_white_space(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::string_view word : split_white_space(utf8)) {
    // Text made only of white space gives an empty string.
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    // The search is byte by byte, so n separators give n + 1 pieces, and empty text gives one
    // empty piece.
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace zorvik::text
