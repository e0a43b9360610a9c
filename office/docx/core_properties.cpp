/*
 * Prepares the core properties part as a template. Only text nodes keep their tags live; markup
 * and the text around tags pass through a local append_literal that prints any brace that could
 * open a tag. A text node is XML-unescaped before its tags are located, so a tag reaches the
 * engine as plain characters. The plain text beside a tag is escaped again with append_xml_text,
 * the same escaping printed values get. A part with no tag in any text node comes back with an
 * empty source and has_tags false.
 */
#include "office/docx/core_properties.h"

#include <fmt/format.h>

#include <cstring>

#include "office/docx/xml_scan.h"
#include "office/jinja/template.h"

namespace zorvik::docx {

namespace {

// The caller guarantees that `at` is inside `text`.
bool opens_tag(std::string_view text, std::size_t at) {
  return text[at] == '{' && at + 1 < text.size() &&
         (text[at + 1] == '{' || text[at + 1] == '%' || text[at + 1] == '#');
}

// Markup and text copied so that the template engine sees no tag in it.
void append_literal(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '{' at the very end is printed too, since the piece appended next may start with a tag's
    // second character.
    if (text[i] == '{' && (i + 1 == text.size() || opens_tag(text, i)))
      out += "{{ '{' }}";
    else
      out += text[i];
  }
}

}  // namespace

PreparedPart prepare_properties(std::string_view xml, std::string_view part_name) {
  PreparedPart result;
  // Without any opener in the raw XML, the part is returned untouched and nothing is scanned.
  if (xml.find("{{") == std::string_view::npos && xml.find("{%") == std::string_view::npos &&
      xml.find("{#") == std::string_view::npos)
    return result;
  std::string& out = result.source;
  out.reserve(xml.size() + 64);
  int line = 1;
  for (const xml::Token& tok : xml::scan(xml)) {
    std::string_view raw = xml.substr(tok.begin, tok.end - tok.begin);
    // Markup, and text without a brace, cannot hold a live tag and is copied through guarded.
    if (tok.kind != xml::Token::Text || raw.find('{') == std::string_view::npos) {
      append_literal(out, raw);
      continue;
    }
    const std::string text = xml::unescape(raw);
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!opens_tag(text, i)) continue;
      const char kind = text[i + 1];
      const char* closer = kind == '{' ? "}}" : kind == '%' ? "%}" : "#}";
      const std::size_t close = text.find(closer, i + 2);
      if (close == std::string::npos) {
        // The line is found by counting the newlines in the raw XML before the token, starting
        // from 1.
        jinja::Position pos;
        for (std::size_t k = 0; k < tok.begin; ++k)
          if (xml[k] == '\n') ++line;
        pos.line = line;
        throw jinja::SyntaxError(
            fmt::format("{}: the tag «{}» is not closed in its property", part_name,
                        text.substr(i, std::min<std::size_t>(60, text.size() - i))),
            pos);
      }
      std::string escaped;
      append_xml_text(escaped, std::string_view(text).substr(plain, i - plain));
      append_literal(out, escaped);
      // The tag itself is copied unescaped and unguarded, so the engine parses it.
      out.append(text, i, close + 2 - i);
      result.has_tags = true;
      // i lands on the closer's last character, and the loop's ++i steps past it.
      i = close + 1;
      plain = close + 2;
    }
    std::string escaped;
    append_xml_text(escaped, std::string_view(text).substr(plain));
    append_literal(out, escaped);
  }
  // An opener met only in markup yields no tag, so the part is reported as having none and stays
  // as it is.
  if (!result.has_tags) result.source.clear();
  return result;
}

void append_xml_text(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x20 up pass unchanged, except '&', '<', '>' and the lead bytes 0xEF and 0xED,
    // which may start a forbidden sequence; newline, carriage return and tab pass as well.
    if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != 0xEF && c != 0xED) continue;
    if (c == '\n' || c == '\r' || c == '\t') continue;
    std::string_view replacement;
    std::size_t skip = 1;
    if (c == '&') {
      replacement = "&amp;";
    } else if (c == '<') {
      replacement = "&lt;";
    } else if (c == '>') {
      replacement = "&gt;";
    } else if (c == 0xEF) {  // U+FFFE and U+FFFF are not characters
      if (!(i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE))
        continue;
      skip = 3;
    } else if (c == 0xED) {  // UTF-8 encoded surrogates
      if (!(i + 2 < n && static_cast<unsigned char>(text[i + 1]) >= 0xA0)) continue;
      skip = 3;
    }  // other control characters: XML 1.0 has no place for them
    // "a<b" becomes "a&lt;b"; a lone control byte such as 0x01 gets an empty replacement and
    // disappears.
    out.append(text.substr(plain, i - plain));
    out.append(replacement);
    i += skip - 1;
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

}  // namespace zorvik::docx
