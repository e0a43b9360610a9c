#include "office/xlsx/xlsx_reader_xml.h"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "office/xlsx/xlsx_reader.h"

namespace zorvik::xlsx {
namespace {

inline bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

inline bool is_name_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

inline bool is_name_char(unsigned char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one reference starting after '&'; advances `i` past ';'.
bool decode_reference(std::string_view raw, std::size_t& i, std::string& out) {
  std::size_t semi = raw.find(';', i);
  if (semi == std::string_view::npos || semi - i > 10) return false;
  std::string_view ref = raw.substr(i, semi - i);
  i = semi + 1;
  if (ref == "lt") return out.push_back('<'), true;
  if (ref == "gt") return out.push_back('>'), true;
  if (ref == "amp") return out.push_back('&'), true;
  if (ref == "quot") return out.push_back('"'), true;
  if (ref == "apos") return out.push_back('\''), true;
  if (ref.size() < 2 || ref[0] != '#') return false;
  std::uint32_t cp = 0;
  bool hex = ref[1] == 'x';
  std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  for (char c : digits) {
    std::uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    cp = cp * (hex ? 16 : 10) + d;
    if (cp > 0x10FFFF) return false;
  }
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  append_utf8(out, cp);
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if (chunk & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    for (int k = 1; k <= n; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

bool decode_xml_text(std::string_view raw, std::string& out) {
  if (!is_valid_utf8(raw)) return false;
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t j = i;
    while (j < raw.size() && raw[j] != '&' && raw[j] != '\r') ++j;
    out.append(raw.data() + i, j - i);
    if (j == raw.size()) break;
    if (raw[j] == '\r') {
      out.push_back('\n');
      i = j + 1;
      if (i < raw.size() && raw[i] == '\n') ++i;
    } else {
      i = j + 1;
      if (!decode_reference(raw, i, out)) return false;
    }
  }
  return true;
}

XmlScanner::XmlScanner(std::string_view doc, std::string what) : doc_(doc), what_(std::move(what)) {
  if (doc_.size() >= 3 && doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

void XmlScanner::fail(std::string_view why) const {
  throw WorkbookError(fmt::format("{}: malformed XML at byte {}: {}", what_, token_pos_, why));
}

std::string_view XmlScanner::local_of(std::string_view qname) {
  std::size_t colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::optional<std::string_view> XmlScanner::raw_attribute(std::string_view local) const {
  for (const Attr& a : attrs_)
    if (a.local == local) return a.raw;
  return std::nullopt;
}

std::optional<std::string> XmlScanner::attribute(std::string_view local) const {
  auto raw = raw_attribute(local);
  if (!raw) return std::nullopt;
  std::string out;
  if (!decode_xml_text(*raw, out)) fail("bad reference or encoding in an attribute value");
  return out;
}

void XmlScanner::append_text(std::string& out) const {
  if (text_cdata_) {
    if (!is_valid_utf8(text_)) fail("text is not UTF-8");
    out.append(text_);
  } else if (!decode_xml_text(text_, out)) {
    fail("bad reference or encoding in text");
  }
}

XmlScanner::Token XmlScanner::next() {
  if (pending_end_) {
    pending_end_ = false;
    return Token::End;
  }
  for (;;) {
    token_pos_ = pos_;
    if (pos_ >= doc_.size()) {
      if (!open_.empty()) fail("the part ends inside an element");
      if (!root_seen_) fail("no root element");
      return Token::Eof;
    }
    if (doc_[pos_] != '<') {
      const void* lt = std::memchr(doc_.data() + pos_, '<', doc_.size() - pos_);
      std::size_t end =
          lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - doc_.data()) : doc_.size();
      std::string_view text = doc_.substr(pos_, end - pos_);
      pos_ = end;
      if (open_.empty()) {
        for (char c : text)
          if (!is_space(c)) fail("text outside the root element");
        continue;
      }
      text_ = text;
      text_cdata_ = false;
      return Token::Text;
    }
    if (pos_ + 1 >= doc_.size()) fail("the part ends inside a tag");
    char c = doc_[pos_ + 1];
    if (c == '/') return end_tag();
    if (c == '?' || c == '!') {
      if (doc_.compare(pos_, 9, "<![CDATA[") == 0) {
        if (open_.empty()) fail("CDATA outside the root element");
        std::size_t end = doc_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) fail("unterminated CDATA section");
        text_ = doc_.substr(pos_ + 9, end - pos_ - 9);
        text_cdata_ = true;
        pos_ = end + 3;
        return Token::Text;
      }
      skip_markup();
      continue;
    }
    return start_tag();
  }
}

void XmlScanner::skip_markup() {
  if (doc_.compare(pos_, 4, "<!--") == 0) {
    std::size_t end = doc_.find("-->", pos_ + 4);
    if (end == std::string_view::npos) fail("unterminated comment");
    pos_ = end + 3;
  } else if (doc_[pos_ + 1] == '?') {
    std::size_t end = doc_.find("?>", pos_ + 2);
    if (end == std::string_view::npos) fail("unterminated processing instruction");
    pos_ = end + 2;
  } else if (doc_.compare(pos_, 9, "<!DOCTYPE") == 0) {
    fail("document type declarations are not allowed");
  } else {
    fail("unknown markup");
  }
}

XmlScanner::Token XmlScanner::start_tag() {
  if (root_seen_ && open_.empty()) fail("a second root element");
  std::size_t i = pos_ + 1;
  const std::size_t n = doc_.size();
  if (i >= n || !is_name_start(static_cast<unsigned char>(doc_[i]))) fail("bad tag name");
  std::size_t name_begin = i;
  while (i < n && is_name_char(static_cast<unsigned char>(doc_[i]))) ++i;
  std::string_view qname = doc_.substr(name_begin, i - name_begin);
  attrs_.clear();
  bool self_closing = false;
  for (;;) {
    bool spaced = false;
    while (i < n && is_space(doc_[i])) ++i, spaced = true;
    if (i >= n) fail("the part ends inside a tag");
    char c = doc_[i];
    if (c == '>') {
      ++i;
      break;
    }
    if (c == '/') {
      if (i + 1 >= n || doc_[i + 1] != '>') fail("'/' not followed by '>' in a tag");
      i += 2;
      self_closing = true;
      break;
    }
    if (!spaced) fail("attributes must be separated by white space");
    if (!is_name_start(static_cast<unsigned char>(c))) fail("bad attribute name");
    std::size_t attr_begin = i;
    while (i < n && is_name_char(static_cast<unsigned char>(doc_[i]))) ++i;
    std::string_view attr_name = doc_.substr(attr_begin, i - attr_begin);
    while (i < n && is_space(doc_[i])) ++i;
    if (i >= n || doc_[i] != '=') fail("attribute without '='");
    ++i;
    while (i < n && is_space(doc_[i])) ++i;
    if (i >= n || (doc_[i] != '"' && doc_[i] != '\'')) fail("attribute value without quotes");
    char quote = doc_[i++];
    const void* q = std::memchr(doc_.data() + i, quote, n - i);
    if (q == nullptr) fail("unterminated attribute value");
    std::size_t value_end = static_cast<std::size_t>(static_cast<const char*>(q) - doc_.data());
    std::string_view value = doc_.substr(i, value_end - i);
    if (value.find('<') != std::string_view::npos) fail("'<' in an attribute value");
    attrs_.push_back({local_of(attr_name), value});
    i = value_end + 1;
  }
  pos_ = i;
  root_seen_ = true;
  local_ = local_of(qname);
  if (self_closing) {
    pending_end_ = true;
  } else {
    if (open_.size() >= kMaxXmlDepth) fail("elements nested too deeply");
    open_.push_back(qname);
  }
  return Token::Start;
}

XmlScanner::Token XmlScanner::end_tag() {
  std::size_t i = pos_ + 2;
  const std::size_t n = doc_.size();
  std::size_t name_begin = i;
  while (i < n && is_name_char(static_cast<unsigned char>(doc_[i]))) ++i;
  std::string_view qname = doc_.substr(name_begin, i - name_begin);
  while (i < n && is_space(doc_[i])) ++i;
  if (i >= n || doc_[i] != '>') fail("bad end tag");
  if (open_.empty() || open_.back() != qname)
    fail(fmt::format("end tag </{}> does not match the open element", qname));
  open_.pop_back();
  pos_ = i + 1;
  local_ = local_of(qname);
  return Token::End;
}

void XmlScanner::skip_element() {
  std::size_t depth = 1;
  while (depth > 0) {
    Token t = next();
    if (t == Token::Start) {
      ++depth;
    } else if (t == Token::End) {
      --depth;
    } else if (t == Token::Eof) {
      fail("the part ends inside an element");
    }
  }
}

}  // namespace zorvik::xlsx
