/*
 * Puts text into XML parts. append_xml_escaped turns &, <, >, " and CR into entities;
 * append_plain_text is the one-pass path that does the same while rejecting any text that needs
 * more repair. The fast path classifies bytes through a 256-entry table and, with SSE2, first
 * skips 16 bytes at a time to the next byte worth a look; on rejection it shrinks `out` back to
 * its length on entry, so the caller never sees partial output.
 */
#include "office/xlsx/xml_text_out.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/unicode.h"

namespace zorvik::xlsx {

using namespace std::string_view_literals;

// `from` marks the start of the run not yet copied, so plain runs go out in one append each: "a&b"
// becomes "a", "&amp;", "b".
void append_xml_escaped(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;"sv;
        break;
      case '<':
        entity = "&lt;"sv;
        break;
      case '>':
        entity = "&gt;"sv;
        break;
      case '"':
        entity = "&quot;"sv;
        break;
      case '\r':
        entity = "&#13;"sv;
        break;  // a bare CR would be read back as a line feed
      default:
        continue;
    }
    out.append(text, from, i - from);
    out.append(entity);
    from = i + 1;
  }
  out.append(text, from, text.size() - from);
}

bool append_plain_text(std::string& out, std::string_view text) {
  enum : std::uint8_t { kCopy, kEntity, kHigh, kUnderscore, kEf, kControl };
  // 0xEF gets its own class because U+FFFE and U+FFFF encode as EF BF BE and EF BF BF; tab and
  // line feed are the only control bytes copied.
  static constexpr auto kClass = [] {
    std::array<std::uint8_t, 256> c{};
    for (int b = 0; b < 0x20; ++b) c[b] = kControl;
    c['\t'] = c['\n'] = kCopy;
    c['\r'] = c['&'] = c['<'] = c['>'] = c['"'] = kEntity;
    c['_'] = kUnderscore;
    for (int b = 0x80; b < 0x100; ++b) c[b] = kHigh;
    c[0xEF] = kEf;
    return c;
  }();
  const std::size_t start = out.size(), n = text.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  bool high = false;
  // The next byte from `i` that is not copied as it is (a byte from 0x80 counts as copied
  // but is noted in `high`); `n` when there is none.
  const auto next_special = [&](std::size_t i) {
#if defined(__SSE2__)
    // max_epu8(b, 0x1F) equals 0x1F exactly for bytes up to 0x1F, so tab and line feed also stop
    // the vector scan and the switch below lets them pass as kCopy.
    const __m128i controls = _mm_set1_epi8(0x1F), amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'),
                  gt = _mm_set1_epi8('>'), quote = _mm_set1_epi8('"'),
                  underscore = _mm_set1_epi8('_'), ef = _mm_set1_epi8(static_cast<char>(0xEF));
    for (; i + 16 <= n; i += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      high = high || _mm_movemask_epi8(b) != 0;
      const __m128i hits = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(b, controls), controls),
                                    _mm_cmpeq_epi8(b, amp)),
                       _mm_or_si128(_mm_cmpeq_epi8(b, lt), _mm_cmpeq_epi8(b, gt))),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, underscore)),
                       _mm_cmpeq_epi8(b, ef)));
      if (const int mask = _mm_movemask_epi8(hits))
        return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i < n; ++i) {
      const std::uint8_t cls = kClass[byte(i)];
      if (cls == kHigh) {
        high = true;
      } else if (cls != kCopy) {
        break;
      }
    }
    return i;
  };
  std::size_t from = 0;
  // Each handled byte resumes the scan one past it.
  for (std::size_t i = next_special(0); i < n; i = next_special(i + 1)) {
    switch (kClass[byte(i)]) {
      case kCopy:
      case kHigh:
        continue;
      case kEntity:
        out.append(text, from, i - from);
        append_xml_escaped(out, text.substr(i, 1));
        from = i + 1;
        continue;
      case kUnderscore:
        // An underscore followed by x or X could read as an _xHHHH_ escape, so the text is
        // rejected.
        if (i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) break;
        continue;
      case kEf:
        // The scalar scan stops at 0xEF before marking `high`, so it is set here to make sure the
        // UTF-8 check runs.
        high = true;
        if (i + 2 < n && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE) break;
        continue;
      // Any other control byte rejects the text.
      default:
        break;
    }
    out.resize(start);
    return false;
  }
  out.append(text, from, n - from);
  // Only texts with a byte from 0x80 need validating; pure ASCII is always valid UTF-8.
  if (high && !text::is_valid_utf8(text)) {
    out.resize(start);
    return false;
  }
  return true;
}

}  // namespace zorvik::xlsx
