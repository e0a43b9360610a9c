/*
 * Implements XmlScanner, a pull scanner over one XML part, and the decoding of character data.
 * next() looks at the byte at pos_ and hands off to text, CDATA, skip_markup(), start_tag() or
 * end_tag(). start_tag() pushes onto open_ and bindings_, and end_tag() pops them back to the size
 * recorded when the element opened. A self-closing tag only sets pending_end_, which the following
 * next() or simple_content() turns into its End. For a part still arriving, arrive() pulls bytes
 * through more_ and moves cut_; scanning waits below cut_, or in find_in_part() for the whole
 * part.
 */
#include "office/xlsx/xlsx_reader_xml.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "office/xlsx/xlsx_reader.h"
#include "text/unicode.h"

namespace zorvik::xlsx {
namespace {

using xml_bytes::is_a;
using xml_bytes::kNameChar;
using xml_bytes::kNameStart;

inline bool is_space(char c) {
  return is_xml_space(c);
}

// Decodes one reference starting after '&'; advances `i` past ';'.
bool decode_reference(std::string_view raw, std::size_t& i, std::string& out) {
  // The reference name may be at most ten bytes before ';'. Longer ones are refused without
  // searching further.
  std::size_t semi = raw.find(';', i);
  if (semi == std::string_view::npos || semi - i > 10) return false;
  std::string_view ref = raw.substr(i, semi - i);
  // `i` moves past ';' before the name is checked. On a false return the caller abandons decoding
  // anyway.
  i = semi + 1;
  if (ref == "lt") return out.push_back('<'), true;
  if (ref == "gt") return out.push_back('>'), true;
  if (ref == "amp") return out.push_back('&'), true;
  if (ref == "quot") return out.push_back('"'), true;
  if (ref == "apos") return out.push_back('\''), true;
  // Anything else must be a character reference: '#' and then at least one digit.
  if (ref.size() < 2 || ref[0] != '#') return false;
  std::uint32_t cp = 0;
  // Only a lowercase 'x' marks hexadecimal. "#X41" takes the decimal path and fails at 'X'.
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
    // The check after each digit keeps cp at or below 0x10FFFF before the next multiply, so the
    // uint32 never overflows. For example, "#x110000" fails at its last digit.
    if (cp > 0x10FFFF) return false;
  }
  // NUL and UTF-16 surrogate halves are refused even though they are in range.
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  text::append_utf8(out, static_cast<char32_t>(cp));
  return true;
}

}  // namespace

bool decode_xml_text(std::string_view raw, std::string& out) {
  // UTF-8 is checked once on the raw bytes; the decoded references append UTF-8 of their own.
  if (!text::is_valid_utf8(raw)) return false;
  // Without '&' or '\r' nothing changes, so the slice is copied whole.
  if (!std::memchr(raw.data(), '&', raw.size()) && !std::memchr(raw.data(), '\r', raw.size())) {
    out.append(raw);
    return true;
  }
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t j = i;
    while (j < raw.size() && raw[j] != '&' && raw[j] != '\r') ++j;
    out.append(raw.data() + i, j - i);
    if (j == raw.size()) break;
    // "\r\n" and a lone "\r" each become one "\n", so "a\r\nb" becomes "a\nb".
    if (raw[j] == '\r') {
      out.push_back('\n');
      i = j + 1;
      if (i < raw.size() && raw[i] == '\n') ++i;
    } else {
      i = j + 1;
      // On failure `out` keeps whatever was appended before the bad reference.
      if (!decode_reference(raw, i, out)) return false;
    }
  }
  return true;
}

XmlScanner::XmlScanner(std::string_view doc, std::string what) : doc_(doc), what_(std::move(what)) {
  // A leading UTF-8 byte order mark is skipped by starting pos_ after it.
  if (doc_.size() >= 3 && doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

void XmlScanner::read_as_arriving(More more) {
  more_ = std::move(more);
  // A cut of 0 blocks every token, including the first, until arrive() sets a cut past it or
  // reports the whole part.
  cut_ = 0;
  arrive();
}

void XmlScanner::arrive() {
  const std::size_t had = doc_.size();
  // A true return means doc_ is the whole part, and a cut of npos lifts every wait.
  if (more_(doc_)) {
    cut_ = std::string_view::npos;
    return;
  }
  // The last '<' among the new bytes, short of the margin; none keeps the old cut, and
  // the token waiting on it asks again.
  const std::size_t from = cut_ + 1;
  // The cut moves only when bytes came and some lie past `from` short of the margin. Example: cut_
  // 0 and 200 bytes give a search of [1, 136); a '<' at 99 in that slice sets cut_ to 100.
  if (doc_.size() == had || doc_.size() < kArrivalMargin || doc_.size() - kArrivalMargin <= from)
    return;
  // Searched from the end: the last '<' lies close to it.
  const std::size_t lt =
      std::string_view(doc_.data() + from, doc_.size() - kArrivalMargin - from).rfind('<');
  if (lt != std::string_view::npos) cut_ = from + lt;
}

std::size_t XmlScanner::find_in_part(std::string_view what, std::size_t from) {
  std::size_t at = doc_.find(what, from);
  // A hit among bytes already here stands. A miss in an arriving part is not final, so it waits
  // for the whole part and searches again.
  if (at == std::string_view::npos && cut_ != std::string_view::npos) {
    while (cut_ != std::string_view::npos) arrive();
    at = doc_.find(what, from);
  }
  return at;
}

void XmlScanner::fail_at(std::size_t at, std::string_view why) const {
  throw WorkbookError(fmt::format("{}: malformed XML at byte {}: {}", what_, at, why));
}

void XmlScanner::took(std::size_t pos, bool closed, std::string_view opened) {
  if (closed) {
    // Closing truncates bindings_ to its size when the innermost element opened, dropping that
    // element's declarations.
    bindings_.resize(open_.back().bindings);
    open_.pop_back();
  }
  if (!opened.empty()) {
    if (open_.size() >= kMaxXmlDepth) fail_at(pos, "elements nested too deeply");
    // The opened element declares nothing, so its bindings mark is the current size.
    open_.push_back({opened, opened, bindings_.size()});
  }
  // Both positions move, so a later fail() points past what the caller took.
  token_pos_ = pos_ = pos;
}

std::string_view XmlScanner::namespace_uri() const {
  // Searched innermost first, so an inner declaration of the same prefix hides an outer one. An
  // empty prefix_ finds the default namespace.
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (it->prefix == prefix_) return it->uri;
  return {};
}

std::optional<std::string_view> XmlScanner::raw_attribute(std::string_view local) const {
  // The first attribute with that local name wins, in document order, except "xmlns:"
  // declarations.
  for (const Attr& a : attrs_)
    if (a.local == local && a.prefix != "xmlns") return a.raw;
  return std::nullopt;
}

std::optional<std::string> XmlScanner::attribute(std::string_view local) const {
  auto raw = raw_attribute(local);
  if (!raw) return std::nullopt;
  std::string out;
  // The value is decoded on each call; nothing is cached.
  if (!decode_xml_text(*raw, out)) fail("bad reference or encoding in an attribute value");
  return out;
}

void XmlScanner::append_text(std::string& out) const {
  // CDATA is taken literally, but must still be UTF-8.
  if (text_cdata_) {
    if (!text::is_valid_utf8(text_)) fail("text is not UTF-8");
    out.append(text_);
  } else if (!decode_xml_text(text_, out)) {
    fail("bad reference or encoding in text");
  }
}

XmlScanner XmlScanner::continue_at(std::size_t split) const {
  // The copy keeps open_ and bindings_, so the later scanner sees the same open elements. With
  // split_ cleared it never stops.
  XmlScanner later = *this;
  later.pos_ = later.token_pos_ = split;
  later.split_ = std::string_view::npos;
  later.stopped_ = false;
  return later;
}

void XmlScanner::stop_at(std::size_t split) {
  split_ = split;
  // Recording the depth lets next() tell a sibling start at `split` from a deeper token there.
  split_depth_ = open_.size();
  stopped_ = false;
}

void XmlScanner::resume() {
  split_ = std::string_view::npos;
  stopped_ = false;
}

XmlScanner::Token XmlScanner::next() {
  // A self-closing tag's End is served without reading bytes; local_ still holds its name from
  // start_tag().
  if (pending_end_) {
    pending_end_ = false;
    bindings_.resize(pending_bindings_);
    return Token::End;
  }
  for (;;) {
    while (pos_ >= cut_) arrive();
    token_pos_ = pos_;
    if (pos_ >= split_) {
      if (pos_ == split_ && open_.size() == split_depth_) {
        stopped_ = true;
        return Token::Eof;
      }
      // Reaching `split` anywhere else means it was no boundary, so the split is forgotten for
      // good.
      split_ = std::string_view::npos;  // no boundary there: one scan of the whole part
    }
    if (pos_ >= doc_.size()) {
      if (!open_.empty()) fail("the part ends inside an element");
      if (!root_seen_) fail("no root element");
      return Token::Eof;
    }
    if (doc_[pos_] != '<') {
      // Text runs to the next '<' or the end of the part.
      const void* lt = std::memchr(doc_.data() + pos_, '<', doc_.size() - pos_);
      std::size_t end =
          lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - doc_.data()) : doc_.size();
      std::string_view text = doc_.substr(pos_, end - pos_);
      pos_ = end;
      // White space between top-level markup yields no token.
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
      // CDATA is checked before skip_markup(), since it also begins with "<!".
      if (doc_.compare(pos_, 9, "<![CDATA[") == 0) {
        if (open_.empty()) fail("CDATA outside the root element");
        // CDATA may hold '<', so its end is sought through find_in_part(), which may wait past the
        // cut.
        std::size_t end = find_in_part("]]>", pos_ + 9);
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
  // Comments and processing instructions, the XML declaration among them, yield no token.
  if (doc_.compare(pos_, 4, "<!--") == 0) {
    std::size_t end = find_in_part("-->", pos_ + 4);
    if (end == std::string_view::npos) fail("unterminated comment");
    pos_ = end + 3;
  } else if (doc_[pos_ + 1] == '?') {
    std::size_t end = find_in_part("?>", pos_ + 2);
    if (end == std::string_view::npos) fail("unterminated processing instruction");
    pos_ = end + 2;
  } else if (doc_.compare(pos_, 9, "<!DOCTYPE") == 0) {
    fail("document type declarations are not allowed");
  } else {
    fail("unknown markup");
  }
}

XmlScanner::Token XmlScanner::start_tag() {
  // Once the root has closed, any start tag is a second root.
  if (root_seen_ && open_.empty()) fail("a second root element");
  const char* const doc = doc_.data();
  const std::size_t n = doc_.size();
  std::size_t i = pos_ + 1;
  if (i >= n || !is_a(doc[i], kNameStart)) fail("bad tag name");
  const std::size_t name_begin = i;
  std::size_t local_begin = i;
  // local_begin follows the last ':', so "x:y:z" gives the local name "z" and the prefix "x:y".
  for (; i < n && is_a(doc[i], kNameChar); ++i)
    if (doc[i] == ':') local_begin = i + 1;
  const std::string_view qname(doc + name_begin, i - name_begin);
  attrs_.clear();
  bool self_closing = false;
  for (;;) {
    bool spaced = false;
    while (i < n && is_space(doc[i])) ++i, spaced = true;
    if (i >= n) fail("the part ends inside a tag");
    const char c = doc[i];
    if (c == '>') {
      ++i;
      break;
    }
    if (c == '/') {
      if (i + 1 >= n || doc[i + 1] != '>') fail("'/' not followed by '>' in a tag");
      i += 2;
      self_closing = true;
      break;
    }
    // Each attribute needs white space before it, so `<a b="1"c="2">` fails at c.
    if (!spaced) fail("attributes must be separated by white space");
    if (!is_a(c, kNameStart)) fail("bad attribute name");
    const std::size_t attr_begin = i;
    std::size_t attr_local = i;
    for (; i < n && is_a(doc[i], kNameChar); ++i)
      if (doc[i] == ':') attr_local = i + 1;
    const std::string_view local(doc + attr_local, i - attr_local);
    // A name ending in ':' leaves an empty local name.
    if (attr_local == i) fail("bad attribute name");
    const std::string_view prefix(doc + attr_begin,
                                  attr_local > attr_begin ? attr_local - attr_begin - 1 : 0);
    while (i < n && is_space(doc[i])) ++i;
    if (i >= n || doc[i] != '=') fail("attribute without '='");
    ++i;
    while (i < n && is_space(doc[i])) ++i;
    if (i >= n || (doc[i] != '"' && doc[i] != '\'')) fail("attribute value without quotes");
    const char quote = doc[i++];
    const std::size_t value_begin = i;
    // The value runs to the matching quote, so the other quote kind may occur inside it.
    while (i < n && doc[i] != quote) {
      if (doc[i] == '<') fail("'<' in an attribute value");
      ++i;
    }
    if (i >= n) fail("unterminated attribute value");
    attrs_.push_back({local, std::string_view(doc + value_begin, i - value_begin), prefix});
    ++i;
  }
  pos_ = i;
  root_seen_ = true;
  // The element's names are set only after its attributes parse, so a fault leaves them untouched.
  local_ = std::string_view(doc + local_begin, name_begin + qname.size() - local_begin);
  if (local_.empty()) fail("bad tag name");
  prefix_ =
      local_begin > name_begin ? qname.substr(0, local_begin - name_begin - 1) : std::string_view();
  // Declarations from this tag sit above this mark, and its End truncates back to it.
  const std::size_t bindings_before = bindings_.size();
  for (const Attr& a : attrs_) {
    // xmlns:p="uri" binds p, and xmlns="uri" binds the default namespace.
    if (a.prefix == "xmlns") {
      bindings_.push_back({a.local, a.raw});
    } else if (a.prefix.empty() && a.local == "xmlns") {
      bindings_.push_back({std::string_view(), a.raw});
    }
  }
  if (self_closing) {
    // No open_ entry is made; the next call reports the End and restores the bindings.
    pending_end_ = true;
    pending_bindings_ = bindings_before;
  } else {
    if (open_.size() >= kMaxXmlDepth) fail("elements nested too deeply");
    open_.push_back({qname, local_, bindings_before});
  }
  return Token::Start;
}

XmlScanner::Token XmlScanner::end_tag() {
  if (open_.empty()) fail("an end tag without an open element");
  const Open& open = open_.back();
  const std::size_t n = doc_.size();
  std::size_t i = pos_ + 2;
  // The end tag must repeat the open element's name exactly.
  if (doc_.compare(i, open.qname.size(), open.qname) != 0 ||
      (i + open.qname.size() < n && is_a(doc_[i + open.qname.size()], kNameChar)))
    fail(fmt::format("end tag does not match the open element <{}>", open.qname));
  i += open.qname.size();
  while (i < n && is_space(doc_[i])) ++i;
  if (i >= n || doc_[i] != '>') fail("bad end tag");
  local_ = open.local;
  bindings_.resize(open.bindings);
  open_.pop_back();
  pos_ = i + 1;
  return Token::End;
}

XmlScanner::Simple XmlScanner::simple_content(std::string_view child, std::string_view& text,
                                              std::string_view grandchild) {
  if (pending_end_) {
    // A self-closing start has empty content, and its pending End is consumed here.
    pending_end_ = false;
    bindings_.resize(pending_bindings_);
    return Simple::Empty;
  }
  if (open_.empty()) return Simple::No;
  // The shape is told from the bytes that have arrived; where they end before it is told,
  // more must come, so that the answer is the one the whole part gives.
  std::size_t after = 0;
  Simple shape;
  while ((shape = simple_shape(child, grandchild, text, after)) == Simple::NeedMore) arrive();
  if (shape == Simple::No) return shape;
  // The parent is closed as end_tag() would close it, and pos_ moves past the parent's end tag.
  token_pos_ = pos_;
  pos_ = after;
  local_ = open_.back().local;
  bindings_.resize(open_.back().bindings);
  open_.pop_back();
  return shape;
}

XmlScanner::Simple XmlScanner::simple_shape(std::string_view child, std::string_view grandchild,
                                            std::string_view& text, std::size_t& after) const {
  const std::string_view qname = open_.back().qname;
  const char* const doc = doc_.data();
  const std::size_t n = doc_.size();
  bool short_of_bytes = false;
  const auto lacks = [&](std::size_t end) {
    // A missing end is NeedMore only while the part is still arriving.
    if (end <= n) return false;
    short_of_bytes = cut_ != std::string_view::npos;
    return true;
  };
  // "</" name ">" at `at`: the position after it, or 0.
  auto end_tag_at = [&](std::size_t at, std::string_view name) -> std::size_t {
    // lacks() runs first, so the byte reads stay within doc_. Only the exact "</name>" is
    // accepted.
    if (lacks(at + name.size() + 3) || doc[at] != '<' || doc[at + 1] != '/' ||
        std::memcmp(doc + at + 2, name.data(), name.size()) != 0 ||
        doc[at + 2 + name.size()] != '>')
      return 0;
    return at + name.size() + 3;
  };
  // Not the shape: for sure, or for want of bytes that are still to come.
  const auto give_up = [&] { return short_of_bytes ? Simple::NeedMore : Simple::No; };
  // An immediate end tag, as in `<c r="A1"></c>`, gives Empty.
  after = end_tag_at(pos_, qname);
  if (after != 0) return Simple::Empty;
  // "<" name ">" at `at`: the position after it, or 0.
  auto start_tag_at = [&](std::size_t at, std::string_view name) -> std::size_t {
    if (lacks(at + name.size() + 2) || doc[at] != '<' ||
        std::memcmp(doc + at + 1, name.data(), name.size()) != 0 ||
        doc[at + 1 + name.size()] != '>')
      return 0;
    return at + name.size() + 2;
  };
  // The child must be exactly "<child>", with no attributes or blanks.
  std::size_t text_begin = start_tag_at(pos_, child);
  if (text_begin == 0) return give_up();
  if (!grandchild.empty()) {
    std::size_t inner = start_tag_at(text_begin, grandchild);
    if (inner == 0) {
      // <t xml:space="preserve">, as most writers put text with outer blanks
      constexpr std::string_view kPreserve = " xml:space=\"preserve\">";
      const std::size_t name_end = text_begin + 1 + grandchild.size();
      if (lacks(name_end + kPreserve.size()) || doc[text_begin] != '<' ||
          std::memcmp(doc + text_begin + 1, grandchild.data(), grandchild.size()) != 0 ||
          std::memcmp(doc + name_end, kPreserve.data(), kPreserve.size()) != 0)
        return give_up();
      inner = name_end + kPreserve.size();
    }
    text_begin = inner;
  }
  std::size_t text_end = text_begin;
  // Values are short: a plain loop beats library calls here.
  for (; text_end < n; ++text_end) {
    char c = doc[text_end];
    if (c == '<') break;
    // '&' or '\r' would need decoding, so next() must handle the content; this is No even in an
    // arriving part.
    if (c == '&' || c == '\r') return Simple::No;
  }
  if (lacks(text_end + 1)) return give_up();
  // Example with parent c, child is and grandchild t: `<is><t>ab</t></is></c>` gives text "ab" and
  // after past "</c>".
  after = end_tag_at(text_end, grandchild.empty() ? child : grandchild);
  if (after != 0 && !grandchild.empty()) after = end_tag_at(after, child);
  if (after == 0 || (after = end_tag_at(after, qname)) == 0) return give_up();
  text = std::string_view(doc + text_begin, text_end - text_begin);
  return Simple::Text;
}

void XmlScanner::skip_element() {
  // Depth starts at 1 for the element just started. Its pending End, if self-closing, comes from
  // next().
  std::size_t depth = 1;
  while (depth > 0) {
    Token t = next();
    if (t == Token::Start) {
      ++depth;
    } else if (t == Token::End) {
      --depth;
    } else if (t == Token::Eof) {
      // This includes an Eof at a stop_at() split, which is a fault here.
      fail("the part ends inside an element");
    }
  }
}

}  // namespace zorvik::xlsx
