#include "text/json.h"

#include "text/unicode.h"

namespace zorvik::text {

void append_json_string(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const auto* begin = reinterpret_cast<const unsigned char*>(value.data());
  const auto* p = begin;
  const auto* end = p + value.size();
  // Valid UTF-8 (the usual case) is copied as it is; otherwise each character is decoded,
  // so that malformed bytes become U+FFFD.
  const unsigned char highest_copied = is_valid_utf8(value) ? 0xFF : 0x7F;
  while (p < end) {
    // The common case: a run of bytes that need nothing.
    const auto* run = p;
    while (p < end && *p >= 0x20 && *p <= highest_copied && *p != '"' && *p != '\\') ++p;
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
