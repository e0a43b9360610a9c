#include "listproc/mixing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <vector>

#include "text/unicode.h"

namespace zorvik::listproc {

namespace {

bool is_cyrillic(char32_t cp) {
  return (cp >= U'а' && cp <= U'я') || (cp >= U'А' && cp <= U'Я') || cp == U'ё' || cp == U'Ё';
}

bool is_latin(char32_t cp) {
  return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
}

bool is_word_char(char32_t cp) {
  if (cp < 0x80) return cp == '_' || (cp >= '0' && cp <= '9') || is_latin(cp);
  if (cp >= 0x400 && cp <= 0x45F) return true;  // the Cyrillic letters Ѐ … џ
  return text::is_letter(cp) || text::is_digit(cp);
}

std::string joined(const std::vector<char32_t>& letters, char separator) {
  std::string out;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) out.push_back(separator);
    text::append_utf8(out, letters[i]);
  }
  return out;
}

// Whether the text can hold a word of both alphabets at all: it needs a Cyrillic letter
// (lead byte D0 or D1) and an ASCII letter. Every cell of a list passes here, so the bytes
// are looked at sixteen at a time where the processor can.
bool may_mix(std::string_view text) {
#if defined(__SSE2__)
  __m128i cyrillic = _mm_setzero_si128(), latin = _mm_setzero_si128();
  const auto look = [&](__m128i bytes) {
    cyrillic = _mm_or_si128(
        cyrillic,
        _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8(char(0xD0))));
    // A letter in either case is a … z once 0x20 is set; `- 'a'` puts them at 0 … 25.
    const __m128i offset =
        _mm_sub_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    latin = _mm_or_si128(latin, _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(25)), offset));
  };
  std::size_t i = 0;
  for (; i + 16 <= text.size(); i += 16)
    look(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)));
  if (i < text.size()) {
    alignas(16) char tail[16] = {};  // zeros are neither
    std::memcpy(tail, text.data() + i, text.size() - i);
    look(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)));
  }
  return _mm_movemask_epi8(cyrillic) != 0 && _mm_movemask_epi8(latin) != 0;
#else
  bool cyrillic = false, latin = false;
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    cyrillic |= b == 0xD0 || b == 0xD1;
    latin |= (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    if (cyrillic && latin) return true;
  }
  return false;
#endif
}

}  // namespace

std::optional<std::string> check_mixing(std::string_view word) {
  // Most words hold one alphabet: the letters are counted first, so that those words
  // allocate nothing.
  std::size_t cyrillic_count = 0, latin_count = 0;
  for (std::size_t pos = 0; pos < word.size();) {
    const char32_t cp = text::decode_utf8(word, pos);
    cyrillic_count += is_cyrillic(cp);
    latin_count += is_latin(cp);
  }
  if (cyrillic_count == 0 || latin_count == 0) return std::nullopt;
  std::vector<char32_t> cyrillic, latin;
  for (std::size_t pos = 0; pos < word.size();) {
    const char32_t cp = text::decode_utf8(word, pos);
    if (is_cyrillic(cp))
      cyrillic.push_back(cp);
    else if (is_latin(cp))
      latin.push_back(cp);
  }
  std::string finding = "Ошибка: в слове " + std::string(word);
  if (cyrillic.size() > latin.size())
    return finding + " найдены английские буквы: " + joined(latin, ',');
  if (cyrillic.size() < latin.size())
    return finding + " найдены русские буквы: " + joined(cyrillic, ',');
  return finding + " найдены русские буквы: " + joined(cyrillic, ',') +
         " и английские буквы: " + joined(latin, ';');
}

namespace {

// The error text that replaces `text`, or nothing when no word of it mixes alphabets.
std::optional<std::string> marked_text(std::string_view text) {
  if (!may_mix(text)) return std::nullopt;
  std::string findings;
  std::size_t word_start = 0;
  const auto end_word = [&](std::size_t end) {
    if (end > word_start) {
      if (auto finding = check_mixing(text.substr(word_start, end - word_start))) {
        if (!findings.empty()) findings += "; ";
        findings += *finding;
      }
    }
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (!is_word_char(text::decode_utf8(text, pos))) {
      end_word(start);
      word_start = pos;
    }
  }
  end_word(text.size());
  if (findings.empty()) return std::nullopt;
  return "Ошибка: в тексте " + std::string(text) + " " + std::string(kMixingMarker) + " " +
         findings;
}

}  // namespace

Cell find_mixing_alphabets(const Cell& cell) {
  if (!cell) return cell;
  if (auto marked = marked_text(*cell)) return marked;
  return cell;
}

void mark_mixed_alphabets(DataTable& table, std::size_t column) {
  table.rewrite_column_at(column, [](Cell& cell) {
    if (!cell) return;
    if (auto marked = marked_text(*cell)) cell = std::move(marked);
  });
}

void mark_mixed_alphabets(DataTable& table) {
  for (std::size_t c = 0; c < table.column_count(); ++c) mark_mixed_alphabets(table, c);
}

}  // namespace zorvik::listproc
