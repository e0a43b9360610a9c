// Unicode helpers over UTF-8 text.
//
// Every text in the core is UTF-8 in std::string. These helpers decode it code point by
// code point, classify code points by their Unicode properties (through ICU) and map
// letter case, so that a Cyrillic name, a Latin word and a non-breaking space are
// treated alike everywhere.
//
// Conventions:
// - "Character" means one Unicode code point, as in Python's len(); it is the unit of
//   every length and index here (column widths, truncation, initials).
// - Invalid UTF-8 never throws: each bad byte decodes as U+FFFD REPLACEMENT CHARACTER.
// - White space is the Unicode White_Space property: ASCII space, tab, line feed,
//   vertical tab, form feed, carriage return, U+0085, U+00A0 (no-break space), U+1680,
//   U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Zero-width characters
//   (U+200B, U+FEFF) are not white space.
// - Case mapping is the simple one-to-one mapping of each code point (ICU u_tolower /
//   u_toupper / u_totitle), so a text keeps its number of characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point starting at byte `pos` of `utf8` and moves `pos` past it.
// A malformed or truncated sequence yields U+FFFD and consumes one byte.
// Precondition: pos < utf8.size().
inline char32_t decode_utf8(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 encoding of `cp` (surrogates and values past U+10FFFF become U+FFFD).
inline void append_utf8(std::string& out, char32_t cp);

std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

// True when `utf8` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view utf8);
// `utf8` with every malformed byte replaced by U+FFFD; well-formed text comes back as is.
std::string sanitize_utf8(std::string_view utf8);

// `utf8` without the characters XML 1.0 forbids: the control characters other than tab,
// line feed and carriage return (NUL among them), and U+FFFE, U+FFFF. Malformed bytes stay.
std::string without_xml_forbidden(std::string_view utf8);

// Number of characters (code points) of `utf8`.
std::size_t length(std::string_view utf8);
// The first `count` characters of `utf8` (all of it when shorter).
std::string_view first_chars(std::string_view utf8, std::size_t count);

inline bool is_white_space(char32_t cp);
bool is_white_space_slow(char32_t cp);  // the ICU lookup behind is_white_space
bool is_letter(char32_t cp);
bool is_digit(char32_t cp);  // decimal digits of any script

char32_t to_lower(char32_t cp);
char32_t to_upper(char32_t cp);
char32_t to_title(char32_t cp);

std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);
// First character in title case, every following one in lower case (Python's
// str.capitalize): "иВАН" -> "Иван", "анна-мария" -> "Анна-мария".
std::string capitalize(std::string_view utf8);
std::u32string capitalize(std::u32string_view text);

// `utf8` without white space at either end.
std::string_view trim(std::string_view utf8);

// The words of `utf8`: the pieces between runs of white space, none of them empty
// (Python's str.split() without arguments).
std::vector<std::string_view> split_white_space(std::string_view utf8);

// `utf8` trimmed, with every run of white space inside replaced by one ASCII space.
std::string collapse_white_space(std::string_view utf8);

// The pieces of `text` between occurrences of `separator`, empty ones included
// (Python's str.split(separator)): "a  b" split at ' ' gives "a", "", "b".
std::vector<std::string_view> split(std::string_view text, char separator);

// --- Inline fast paths for ASCII and two-byte sequences (Cyrillic among them) ---

char32_t decode_utf8_slow(std::string_view utf8, std::size_t& pos);

inline char32_t decode_utf8(std::string_view utf8, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < utf8.size()) {
    const auto next = static_cast<unsigned char>(utf8[pos + 1]);
    if ((next & 0xC0) == 0x80) {
      pos += 2;
      return (static_cast<char32_t>(lead & 0x1F) << 6) | (next & 0x3F);
    }
  }
  return decode_utf8_slow(utf8, pos);
}

inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  char buffer[4];
  std::size_t size;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x800) {
    buffer[0] = static_cast<char>(0xC0 | (cp >> 6));
    buffer[1] = static_cast<char>(0x80 | (cp & 0x3F));
    size = 2;
  } else if (cp < 0x10000) {
    buffer[0] = static_cast<char>(0xE0 | (cp >> 12));
    buffer[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buffer[2] = static_cast<char>(0x80 | (cp & 0x3F));
    size = 3;
  } else {
    buffer[0] = static_cast<char>(0xF0 | (cp >> 18));
    buffer[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buffer[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buffer[3] = static_cast<char>(0x80 | (cp & 0x3F));
    size = 4;
  }
  out.append(buffer, size);
}

inline bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
  if (cp >= 0x400 && cp <= 0x4FF) return false;  // Cyrillic, the common case
  return is_white_space_slow(cp);
}

}  // namespace zorvik::text
