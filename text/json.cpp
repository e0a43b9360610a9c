#include "text/json.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/unicode.h"

namespace zorvik::text {
namespace {

// The first byte from `p` that JSON must escape (a control character, '"' or '\\'), or
// `end`; sixteen bytes at a time where the processor allows.
const unsigned char* find_escaped(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i controls = _mm_set1_epi8(0x1F), quote = _mm_set1_epi8('"'),
                backslash = _mm_set1_epi8('\\');
  const auto hits = [&](__m128i bytes) {
    return _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, controls), controls),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash))));
  };
  for (; end - p >= 16; p += 16)
    if (const int mask = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
      return p + __builtin_ctz(mask);
  if (p == end) return end;
  // The last bytes as a block too, padded with a letter that needs nothing.
  alignas(16) unsigned char last[16];
  std::memset(last, 'a', sizeof last);
  std::memcpy(last, p, static_cast<std::size_t>(end - p));
  const int mask = hits(_mm_load_si128(reinterpret_cast<const __m128i*>(last)));
  return mask ? p + __builtin_ctz(mask) : end;
#else
  while (p < end && *p >= 0x20 && *p != '"' && *p != '\\') ++p;
  return p;
#endif
}

}  // namespace

void append_json_string(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* begin = reinterpret_cast<const unsigned char*>(value.data());
  const auto* p = begin;
  const auto* end = p + value.size();
  // Valid UTF-8 (the usual case) is copied as it is; otherwise each character is decoded,
  // so that malformed bytes become U+FFFD.
  const bool valid = is_valid_utf8(value);
  if (valid && find_escaped(begin, end) == end) {
    // Nearly every text: nothing to escape, copied in one piece between its quotes.
    const std::size_t at = out.size();
    out.resize(at + value.size() + 2);
    char* to = out.data() + at;
    to[0] = '"';
    if (!value.empty()) std::memcpy(to + 1, value.data(), value.size());
    to[value.size() + 1] = '"';
    return;
  }
  out.push_back('"');
  const unsigned char highest_copied = valid ? 0xFF : 0x7F;
  while (p < end) {
    // The common case: a run of bytes that need nothing.
    const auto* run = p;
    if (highest_copied == 0xFF) {
      p = find_escaped(p, end);
    } else {
      while (p < end && *p >= 0x20 && *p <= highest_copied && *p != '"' && *p != '\\') ++p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    const unsigned char c = *p;
    if (c >= 0x80) {
      // Well-formed characters come back as they were; each malformed byte as U+FFFD.
      std::size_t pos = static_cast<std::size_t>(p - begin);
      append_utf8(out, decode_utf8(value, pos));
      p = begin + pos;
      continue;
    }
    ++p;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.push_back('"');
}

}  // namespace zorvik::text
