/*
 * Implements the code-point view of UTF-8 text declared in unicode.h: decoding and encoding single
 * code points, counting and locating them, character classes, Python-style case conversions,
 * stripping and line splitting. Every scanning function decodes through next, so an invalid byte
 * is read as U+FFFD, and where a function copies a slice of the input rather than mapping it, the
 * original bytes survive. Character tests answer ASCII by hand and use ICU property lookups above
 * 0x7F. Case mappings run through map_case, which handles an all-ASCII string byte by byte and
 * otherwise converts to ICU's UTF-16 string and back. Per-character rules (title case, final
 * sigma) are built on top of it in retitled and swap_case.
 */
#include "office/jinja/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "text/unicode.h"

namespace zorvik::jinja::unicode {

// U8_NEXT sets c negative on an ill-formed sequence but still moves pos forward, so every caller's
// loop progresses; the negative result is mapped to U+FFFD.
char32_t next(std::string_view s, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  auto length = static_cast<std::int32_t>(s.size());
  auto pos = static_cast<std::int32_t>(i);
  UChar32 c;
  U8_NEXT(bytes, pos, length, c);
  i = static_cast<std::size_t>(pos);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// The code point's range picks the encoding length: 1 byte below 0x80, 2 below 0x800, 3 below
// 0x10000, else 4. For example, U+00E9 gives 0xC0|3 = C3, then 0x80|0x29 = A9.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    auto byte = static_cast<unsigned char>(s[i]);
    // ASCII bytes are counted without calling next; any other lead byte, valid or not, counts as
    // one code point however many bytes next consumes.
    if (byte < 0x80) {
      ++i;
    } else {
      next(s, i);
    }
    ++n;
  }
  return n;
}

std::vector<std::size_t> boundaries(std::string_view s) {
  std::vector<std::size_t> result;
  // One entry per code point plus the end; the byte count bounds the code point count, so the
  // reservation never falls short.
  result.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size();) {
    result.push_back(i);
    next(s, i);
  }
  // The closing entry lets code point k be sliced as [result[k], result[k+1]) even for the last
  // one; for empty input the vector is just {0}.
  result.push_back(s.size());
  return result;
}

namespace {

// Converts through UTF-16 for ICU. Invalid bytes become U+FFFD here; case mapping of
// malformed text is not worth preserving byte for byte.
template <typename Map>
std::string map_case(std::string_view s, Map map) {
  // An all-ASCII string is mapped byte by byte through the functor's unsigned-char overload,
  // skipping the UTF-16 round trip.
  bool ascii = true;
  for (char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  if (ascii) {
    out.assign(s);
    for (char& ch : out) ch = static_cast<char>(map(static_cast<unsigned char>(ch)));
    return out;
  }
  // Otherwise ICU converts the whole string to UTF-16, the functor's UnicodeString overload
  // applies the full mapping, and the result is written back as UTF-8.
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  map(text);
  text.toUTF8String(out);
  return out;
}

// Each mapping functor supplies both overloads map_case needs: one for a single ASCII byte and one
// for a whole ICU string, mapped under the root locale so results do not depend on the process
// locale.
struct Upper {
  int operator()(unsigned char ch) const { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }
  void operator()(icu::UnicodeString& text) const { text.toUpper(icu::Locale::getRoot()); }
};

struct Lower {
  int operator()(unsigned char ch) const { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; }
  void operator()(icu::UnicodeString& text) const { text.toLower(icu::Locale::getRoot()); }
};

// In ASCII, case folding is the same as lowering, so the byte overload reuses Lower.
struct Fold {
  int operator()(unsigned char ch) const { return Lower{}(ch); }
  void operator()(icu::UnicodeString& text) const { text.foldCase(U_FOLD_CASE_DEFAULT); }
};

// The full title-case mapping of the text (one character here): "ß" is "Ss".
struct Title {
  int operator()(unsigned char ch) const { return Upper{}(ch); }
  void operator()(icu::UnicodeString& text) const {
    // Whole-string titling with no lowercasing and no break adjustment titles the first character
    // of the string; callers pass a single character, so the result is that character's full
    // title-case mapping.
    text.toTitle(
        nullptr, icu::Locale::getRoot(),
        U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
  }
};

}  // namespace

std::string to_upper(std::string_view s) {
  return map_case(s, Upper{});
}
std::string to_lower(std::string_view s) {
  return map_case(s, Lower{});
}

// The cases list single code points; the default covers the run U+2000 to U+200A.
bool is_space(char32_t c) {
  switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_word(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  // Above ASCII, a character is a word character if its general category is any letter, any
  // number, or a non-spacing or spacing combining mark.
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_N_MASK | U_GC_MN_MASK | U_GC_MC_MASK)) != 0;
}

bool is_identifier_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_isalpha(static_cast<UChar32>(c));
}

// ASCII delegates to is_word, which includes digits and "_"; beyond ASCII, alphabetic characters
// plus decimal digits, combining marks and connector punctuation are accepted.
bool is_identifier_part(char32_t c) {
  if (c < 0x80) return is_word(c);
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return u_isalpha(static_cast<UChar32>(c)) ||
         (mask & (U_GC_ND_MASK | U_GC_MN_MASK | U_GC_MC_MASK | U_GC_PC_MASK)) != 0;
}

bool is_upper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_title(char32_t c) {
  // ASCII has no titlecase letters, so only code points from 0x80 up can be Lt.
  return c >= 0x80 && u_charType(static_cast<UChar32>(c)) == U_TITLECASE_LETTER;
}

bool is_cased(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED);
}

namespace {
// is_digit accepts the numeric types Decimal and Digit; is_numeric accepts any type other than
// None.
int numeric_type(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
}
}  // namespace

bool is_digit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  const int type = numeric_type(c);
  return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return numeric_type(c) != U_NT_NONE;
}

namespace {

// Appends the full title-case mapping of one character ("ß" is "Ss").
void append_title(std::string& out, std::string_view c, char32_t code) {
  // In ASCII and Cyrillic the simple mapping is the full one.
  if (code < 0x80 || (code >= 0x400 && code <= 0x4FF)) {
    text::append_utf8(out, text::to_title(code));
    return;
  }
  // Everywhere else ICU is asked, at the cost of a UTF-16 conversion for this one character.
  out += map_case(c, Title{});
}

// Appends the lower case of the character at [from, to) of `s`. A capital sigma is
// lowered as final ("ς") at the end of a word: after a cased character and before none,
// case-ignorable characters aside.
void append_lower(std::string& out, std::string_view s, std::size_t from, std::size_t to,
                  char32_t code) {
  // Only U+03A3 depends on context. Any other character is lowered on its own through to_lower,
  // which would always turn a lone capital sigma into "σ".
  if (code != 0x3A3) {
    out += to_lower(s.substr(from, to - from));
    return;
  }
  auto ignorable = [](char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE);
  };
  bool cased_before = false;
  // Walks backwards one character at a time: it steps back one byte, then past continuation bytes
  // (10xxxxxx) to the lead byte, and decodes from there. Case-ignorable characters are skipped,
  // and the first other character ends the search either way.
  for (std::size_t i = from; i > 0 && !cased_before;) {
    do --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80);
    std::size_t j = i;
    const char32_t c = next(s, j);
    if (ignorable(c)) continue;
    if (!is_cased(c)) break;
    cased_before = true;
  }
  bool cased_after = false;
  // Looks forward only when something cased came before. The first character that is not
  // case-ignorable decides, and reaching the end counts as nothing cased after.
  for (std::size_t i = to; i < s.size() && cased_before;) {
    const char32_t c = next(s, i);
    if (ignorable(c)) continue;
    cased_after = is_cased(c);
    break;
  }
  // For example, in "ΟΔΟΣ" a cased Ο precedes the Σ and nothing follows, so it becomes "ς"; in
  // "ΣΑ" nothing cased precedes, so it becomes "σ".
  out += cased_before && !cased_after ? "ς" : "σ";
}

}  // namespace

std::string swap_case(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t from = i;
    const char32_t c = next(s, i);
    // Upper case goes through append_lower for the final-sigma rule, and lower case takes the full
    // upper mapping ("ß" becomes "SS"). Anything else, including invalid bytes read as U+FFFD, is
    // copied as its original bytes.
    if (is_upper(c)) {
      append_lower(out, s, from, i, c);
    } else if (is_lower(c)) {
      out += to_upper(s.substr(from, i - from));
    } else {
      out += s.substr(from, i - from);
    }
  }
  return out;
}

namespace {

// Each character in title case where title_at(position, after a cased character) says,
// in lower case elsewhere.
template <typename TitleAt>
std::string retitled(std::string_view s, TitleAt title_at) {
  std::string out;
  out.reserve(s.size());
  // after_cased is set from every character, so a non-cased one such as "'" or a space clears it;
  // in "o'neil" the "n" follows "'" and is therefore titled.
  bool after_cased = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t from = i;
    const char32_t c = next(s, i);
    if (title_at(from, after_cased)) {
      append_title(out, s.substr(from, i - from), c);
    } else {
      append_lower(out, s, from, i, c);
    }
    after_cased = is_cased(c);
  }
  return out;
}

}  // namespace

std::string title_case(std::string_view s) {
  // A character is titled whenever the one before it is not cased, which includes the first
  // character.
  return retitled(s, [](std::size_t, bool after_cased) { return !after_cased; });
}

std::string capitalize(std::string_view s) {
  // Only the code point at byte 0 is titled; append_lower handles the rest, with the final-sigma
  // rule.
  return retitled(s, [](std::size_t from, bool) { return from == 0; });
}

std::string case_fold(std::string_view s) {
  return map_case(s, Fold{});
}

std::string_view strip(std::string_view s, const std::string* chars, bool start, bool end) {
  // With `chars`, a code point is stripped if it equals any code point decoded from `chars`;
  // without it, white space as is_space defines it is stripped.
  auto stripped = [&](char32_t c) {
    if (!chars) return is_space(c);
    for (std::size_t i = 0; i < chars->size();) {
      if (next(*chars, i) == c) return true;
    }
    return false;
  };
  std::size_t from = 0;
  // Leading characters are dropped one code point at a time until the first one that is not
  // stripped.
  while (start && from < s.size()) {
    std::size_t i = from;
    if (!stripped(next(s, i))) break;
    from = i;
  }
  s.remove_prefix(from);
  if (!end) return s;
  std::size_t to = 0;  // the end of the last character that stays
  // The end is found by a forward scan that records where each kept character ends, which avoids
  // decoding UTF-8 backwards. If every character is stripped, `to` stays 0 and the result is
  // empty; for "ab  ", to is 2.
  for (std::size_t i = 0; i < s.size();) {
    if (!stripped(next(s, i))) to = i;
  }
  return s.substr(0, to);
}

namespace {
bool is_line_break(char32_t c) {
  // Unlike is_space, 0x1F and the plain space separators are not line breaks.
  return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || (c >= 0x1C && c <= 0x1E) ||
         c == 0x85 || c == 0x2028 || c == 0x2029;
}
}  // namespace

std::vector<std::string_view> lines(std::string_view s, bool keep_ends) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const char32_t c = next(s, i);
    if (!is_line_break(c)) continue;
    // A "\r" directly followed by "\n" is one break, so the "\n" is consumed here and is included
    // when `keep_ends`.
    if (c == U'\r' && i < s.size() && s[i] == '\n') ++i;
    out.push_back(s.substr(start, (keep_ends ? i : at) - start));
    start = i;
  }
  // Text after the last break forms a final line; a string ending in a break, or an empty string,
  // adds no empty line. For example, "a\r\nb" gives "a" and "b", or "a\r\n" and "b" with
  // keep_ends.
  if (start < s.size()) out.push_back(s.substr(start));
  return out;
}

}  // namespace zorvik::jinja::unicode
