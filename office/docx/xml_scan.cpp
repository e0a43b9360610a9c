/*
 * Splits XML text into a flat list of tokens, each with its kind and the half-open byte range it
 * covers, and offers two helpers that work on pieces of those ranges. unescape turns raw text into
 * characters and can keep a map back to the input bytes. attribute pulls one attribute's raw value
 * out of a start tag's text. No state is kept between calls, and token names are views into the
 * caller's text, so that text must outlive the tokens.
 */
#include "office/docx/xml_scan.h"

#include <cstring>

namespace zorvik::docx::xml {

namespace {

// Characters that end a tag name: whitespace, or the '/' and '>' that can close a tag.
bool is_name_end(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>';
}

// Encodes cp as one to four UTF-8 bytes; callers pass only values up to 0x10FFFF. For example,
// 0xE9 takes the two-byte branch and gives 0xC3 then 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::vector<Token> scan(std::string_view xml) {
  std::vector<Token> tokens;
  // A guess of one token per 16 bytes, only to cut reallocations.
  tokens.reserve(xml.size() / 16);
  const std::size_t n = xml.size();
  std::size_t i = 0;
  // Returns the offset just past `what`, or n when it is missing, so an unterminated comment,
  // section or instruction runs to the end of the input.
  auto find = [&](std::string_view what, std::size_t from) {
    std::size_t at = xml.find(what, from);
    return at == std::string_view::npos ? n : at + what.size();
  };
  while (i < n) {
    if (xml[i] != '<') {
      // A run of text goes up to the next '<' or to the end of the input.
      const void* lt = std::memchr(xml.data() + i, '<', n - i);
      std::size_t end = lt ? static_cast<const char*>(lt) - xml.data() : n;
      tokens.push_back(
          {Token::Text, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end), {}});
      i = end;
      continue;
    }
    std::size_t end;
    Token::Kind kind;
    std::string_view name;
    if (xml.compare(i, 4, "<!--") == 0) {
      end = find("-->", i + 4);
      kind = Token::Other;
    } else if (xml.compare(i, 9, "<![CDATA[") == 0) {
      end = find("]]>", i + 9);
      kind = Token::Other;
    } else if (xml.compare(i, 2, "<?") == 0) {
      end = find("?>", i + 2);
      kind = Token::Other;
    } else if (xml.compare(i, 2, "<!") == 0) {
      end = find(">", i + 2);
      kind = Token::Other;
    } else {
      // A tag: the name runs up to whitespace, '/' or '>', then the scan skips to the first '>'
      // outside quotes, so a '>' inside an attribute value does not end the tag.
      bool closing = i + 1 < n && xml[i + 1] == '/';
      std::size_t name_begin = i + (closing ? 2 : 1);
      std::size_t j = name_begin;
      while (j < n && !is_name_end(xml[j])) ++j;
      name = xml.substr(name_begin, j - name_begin);
      char quote = 0;
      while (j < n) {
        char c = xml[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
        ++j;
      }
      // An unterminated tag runs to the end of the input.
      end = j < n ? j + 1 : n;
      if (closing)
        kind = Token::Close;
      else if (end >= 2 && xml[end - 2] == '/')
        kind = Token::Empty;
      else
        kind = Token::Open;
    }
    tokens.push_back({kind, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(end), name});
    i = end;
  }
  return tokens;
}

// Copies text byte by byte, replacing entity and character references with their characters; a '&'
// that begins no reference it can resolve is copied as it stands.
std::string unescape(std::string_view text, std::vector<std::uint32_t>* offsets) {
  std::string out;
  out.reserve(text.size());
  if (offsets) {
    offsets->clear();
    offsets->reserve(text.size() + 1);
  }
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&') {
      std::size_t semi = text.find(';', i);
      // A reference counts only when its ';' lies within 12 bytes of the '&'.
      if (semi != std::string_view::npos && semi - i <= 12) {
        std::string_view entity = text.substr(i + 1, semi - i - 1);
        std::size_t before = out.size();
        if (entity == "amp") {
          out += '&';
        } else if (entity == "lt") {
          out += '<';
        } else if (entity == "gt") {
          out += '>';
        } else if (entity == "quot") {
          out += '"';
        } else if (entity == "apos") {
          out += '\'';
        } else if (entity.size() > 1 && entity[0] == '#') {
          // A character reference is decimal after '#' and hexadecimal after '#x' or '#X';
          // '&#xE9;' gives cp 233 and two output bytes.
          std::uint32_t cp = 0;
          bool hex = entity[1] == 'x' || entity[1] == 'X';
          bool ok = entity.size() > (hex ? 2u : 1u);
          for (std::size_t k = hex ? 2 : 1; ok && k < entity.size(); ++k) {
            char c = entity[k];
            int digit = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
            // Accumulation stops once cp passes 0x10FFFF, so it cannot overflow 32 bits; such a
            // value, or a bad digit, leaves the reference to be copied as plain text.
            if (digit < 0 || cp > 0x10FFFF)
              ok = false;
            else
              cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
          }
          if (ok && cp <= 0x10FFFF) append_utf8(out, cp);
        }
        // An unchanged output size means an unknown name or a bad reference, so the '&' falls
        // through to the plain copy below. Every byte of a resolved reference maps to the offset
        // of its '&'.
        if (out.size() != before) {
          if (offsets)
            for (std::size_t k = before; k < out.size(); ++k)
              offsets->push_back(static_cast<std::uint32_t>(i));
          i = semi + 1;
          continue;
        }
      }
    }
    out += text[i];
    if (offsets) offsets->push_back(static_cast<std::uint32_t>(i));
    ++i;
  }
  // The closing entry maps the end of the output to the end of the input, giving out.size() + 1
  // entries.
  if (offsets) offsets->push_back(static_cast<std::uint32_t>(text.size()));
  return out;
}

// Looks for `name` preceded by whitespace and followed by optional blanks and '='; any other match
// is skipped and the search resumes after it. In '<w:t xml:space="preserve">', the name 'space' is
// preceded by ':' and does not match, while 'xml:space' yields 'preserve'.
bool attribute(std::string_view tag, std::string_view name, std::string_view& value) {
  std::size_t from = 0;
  while (true) {
    std::size_t at = tag.find(name, from);
    if (at == std::string_view::npos) return false;
    std::size_t after = at + name.size();
    bool starts = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' ||
                             tag[at - 1] == '\r');
    std::size_t eq = after;
    while (eq < tag.size() && (tag[eq] == ' ' || tag[eq] == '\t')) ++eq;
    if (starts && eq < tag.size() && tag[eq] == '=') {
      std::size_t q = eq + 1;
      while (q < tag.size() && (tag[q] == ' ' || tag[q] == '\t')) ++q;
      // Only a quoted value counts; it is the raw text up to the matching quote, with entities
      // left unresolved.
      if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
        std::size_t close = tag.find(tag[q], q + 1);
        // A value whose closing quote is missing ends the search with no result.
        if (close == std::string_view::npos) return false;
        value = tag.substr(q + 1, close - q - 1);
        return true;
      }
    }
    from = after;
  }
}

}  // namespace zorvik::docx::xml
