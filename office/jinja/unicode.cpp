#include "office/jinja/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace zorvik::jinja::unicode {

char32_t next(std::string_view s, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  auto length = static_cast<std::int32_t>(s.size());
  auto pos = static_cast<std::int32_t>(i);
  UChar32 c;
  U8_NEXT(bytes, pos, length, c);
  i = static_cast<std::size_t>(pos);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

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
  result.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size();) {
    result.push_back(i);
    next(s, i);
  }
  result.push_back(s.size());
  return result;
}

namespace {

// Converts through UTF-16 for ICU. Invalid bytes become U+FFFD here; case mapping of
// malformed text is not worth preserving byte for byte.
template <typename Map>
std::string map_case(std::string_view s, Map map) {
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
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  map(text);
  text.toUTF8String(out);
  return out;
}

struct Upper {
  int operator()(unsigned char ch) const { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }
  void operator()(icu::UnicodeString& text) const { text.toUpper(icu::Locale::getRoot()); }
};

struct Lower {
  int operator()(unsigned char ch) const { return ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; }
  void operator()(icu::UnicodeString& text) const { text.toLower(icu::Locale::getRoot()); }
};

}  // namespace

std::string to_upper(std::string_view s) {
  return map_case(s, Upper{});
}
std::string to_lower(std::string_view s) {
  return map_case(s, Lower{});
}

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
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_N_MASK | U_GC_MN_MASK | U_GC_MC_MASK)) != 0;
}

bool is_identifier_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_isalpha(static_cast<UChar32>(c));
}

bool is_identifier_part(char32_t c) {
  if (c < 0x80) return is_word(c);
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return u_isalpha(static_cast<UChar32>(c)) ||
         (mask & (U_GC_ND_MASK | U_GC_MN_MASK | U_GC_MC_MASK | U_GC_PC_MASK)) != 0;
}

}  // namespace zorvik::jinja::unicode
