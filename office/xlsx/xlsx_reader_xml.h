// A strict pull scanner over one XML part of a workbook package.
//
// Workbook parts are read through this scanner rather than through a DOM: sheets of a
// hundred thousand rows parse at memory speed and without a node per cell. It checks
// well-formedness as it goes — tags nest and match, attributes are quoted, entity and
// character references are known and valid, text is UTF-8, there is one root element —
// and refuses a DOCTYPE outright, so entity declarations can never be expanded. Nesting
// is bounded by xlsx::kMaxXmlDepth. Every refusal throws WorkbookError naming the part and
// the byte offset.
//
// Tags are reported by their local name (any namespace prefix dropped), since workbook
// writers differ in the prefixes they use; namespace_uri() tells an element's namespace
// where that matters (extension lists reuse the main names, such as workbookPr, in
// namespaces of their own). A self-closing tag is reported as a start tag followed by
// its end tag.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvik::xlsx {

class XmlScanner {
 public:
  enum class Token { Start, End, Text, Eof };

  // `doc` must outlive the scanner; `what` names the part in messages.
  XmlScanner(std::string_view doc, std::string what);

  Token next();

  // Start and End: the tag's local name.
  std::string_view name() const { return local_; }
  // Start: the namespace of the element, from the xmlns declarations in force; empty
  // when its prefix is bound to none.
  std::string_view namespace_uri() const;
  // Start: attributes, by local name, raw (undecoded) or decoded.
  std::optional<std::string_view> raw_attribute(std::string_view local) const;
  std::optional<std::string> attribute(std::string_view local) const;
  // Text: the raw slice, and the text decoded (references replaced, line ends
  // normalised) appended to `out`.
  std::string_view raw_text() const { return text_; }
  void append_text(std::string& out) const;

  // Right after the Start of an element, recognises the two commonest shapes of its
  // content and consumes them through the element's end tag: nothing (Empty), or one
  // unprefixed child element holding plain text, such as <v>42</v> (Text; `text` is the
  // raw slice, free of references and carriage returns). Anything else is left for
  // next() (No). This is what makes reading a sheet fast: a cell is one call, not five.
  // With a `grandchild`, the text is one level deeper, as in <is><t>Иванов</t></is>
  // (the grandchild may carry xml:space="preserve"). The text is not checked for UTF-8.
  enum class Simple { No, Empty, Text, NeedMore /* only inside the scanner */ };
  Simple simple_content(std::string_view child, std::string_view& text,
                        std::string_view grandchild = {});

  // Skips the content of the element just started, up to and including its end tag.
  void skip_element();

  // --- Scanning a part in two ranges at once ---
  //
  // For a long run of sibling elements (the rows of a sheet), a second scanner can take
  // the part from a later sibling's start tag while this one stops there:
  //
  //   XmlScanner later = x.continue_at(split);  // as if x had read up to `split`
  //   x.stop_at(split);
  //
  // Both must be called where the siblings' parent is open. next() then reports Eof at
  // `split` when a token starts exactly there and the same elements are open as now;
  // stopped_at_split() tells that this happened. If the scan comes to `split` otherwise
  // (inside a comment, a tag or a deeper element, or after the parent closed), the split
  // was no boundary: this scanner forgets it and goes on as one scan of the whole part,
  // and the later scanner's work must be discarded. After a stop, resume() goes on past
  // `split`, for when the later range cannot be used.
  XmlScanner continue_at(std::size_t split) const;
  void stop_at(std::size_t split);
  bool stopped_at_split() const { return stopped_; }
  void resume();
  // The byte offset where the next token starts.
  std::size_t position() const { return pos_; }
  // Where the last token started.
  std::size_t token_position() const { return token_pos_; }

  // --- Reading a part while it arrives ---
  //
  // The scanner may start with the first bytes of its part only (say, while the rest is
  // inflated on another thread). `more` then waits until more of the part has arrived and
  // sets its view to all bytes so far (always from the same address), returning true once
  // that is the whole part. The scanner asks for more only at the start of a token past
  // its cut, the last '<' at least kArrivalMargin bytes short of what has arrived: a tag
  // or text token starting before a '<' ends there (a '<' inside a tag is a fault at that
  // very byte), and the lookahead past it is a few bytes. Comments, CDATA and processing
  // instructions, which may hold '<', wait for their end to arrive, and simple_content()
  // waits when the bytes end before it can tell the shape. Hence the tokens, the cells and
  // the faults are those of the whole part read at once.
  using More = std::function<bool(std::string_view&)>;
  static constexpr std::size_t kArrivalMargin = 64;
  void read_as_arriving(More more);

  // --- Markup read by the caller ---
  //
  // A caller that recognises the commonest shapes of some elements faster itself (the rows
  // and cells of a sheet) reads the part from position() on, never past limit(), and then
  // moves the scanner past what it took. It must have checked that markup as next() would,
  // and hands back anything else to next(). Only between tokens (ready_for_caller()).
  std::string_view document() const { return doc_; }
  // The end of the part, or the split of stop_at() while it holds, or the cut of a part
  // still arriving.
  std::size_t limit() const { return std::min({split_, cut_, doc_.size()}); }
  bool ready_for_caller() const { return !pending_end_; }
  // How many elements are open.
  std::size_t depth() const { return open_.size(); }
  // The qualified name of the innermost open element.
  std::string_view open_element() const {
    return open_.empty() ? std::string_view() : open_.back().qname;
  }
  // The caller took [position(), pos): whole elements, then, when `opened` is set, the start
  // tag of an element left open (its qualified name, with static storage; it declares no
  // namespace), or, when `closed`, first the end tag of the innermost open element.
  void took(std::size_t pos, bool closed, std::string_view opened);

  struct Attr {
    std::string_view local;   // name without prefix
    std::string_view raw;     // value as written, references undecoded
    std::string_view prefix;  // the prefix before ':', empty when none
  };
  // Start: every attribute, in document order.
  const std::vector<Attr>& attributes() const { return attrs_; }

  [[noreturn]] void fail(std::string_view why) const { fail_at(token_pos_, why); }
  // A fault at byte `at` of the part.
  [[noreturn]] void fail_at(std::size_t at, std::string_view why) const;

 private:
  struct Open {
    std::string_view qname;
    std::string_view local;
    std::size_t bindings = 0;  // size of bindings_ before this element's declarations
  };
  struct Binding {
    std::string_view prefix;  // empty: the default namespace
    std::string_view uri;     // raw, as written
  };
  Token start_tag();
  Token end_tag();
  void skip_markup();
  // More of an arriving part, and a new cut (npos once it is whole).
  void arrive();
  // simple_content() without moving: the shape, the text and where the element ends;
  // NeedMore when the bytes of an arriving part end before the shape is told.
  Simple simple_shape(std::string_view child, std::string_view grandchild, std::string_view& text,
                      std::size_t& after) const;
  // The first `what` from `from` on, waiting for the rest of an arriving part when needed.
  std::size_t find_in_part(std::string_view what, std::size_t from);

  std::string_view doc_;
  std::string what_;
  std::size_t pos_ = 0;
  std::size_t token_pos_ = 0;
  std::vector<Open> open_;  // the open elements, outermost first
  std::vector<Attr> attrs_;
  std::vector<Binding> bindings_;     // namespace declarations in force, outermost first
  std::size_t pending_bindings_ = 0;  // bindings_ to restore at a self-closing tag's end
  std::string_view prefix_;           // Start: the element's prefix
  std::string_view local_;
  std::string_view text_;
  bool text_cdata_ = false;
  bool pending_end_ = false;
  bool root_seen_ = false;
  More more_;                                   // read_as_arriving()
  std::size_t cut_ = std::string_view::npos;    // npos when the whole part is here
  std::size_t split_ = std::string_view::npos;  // stop_at()
  std::size_t split_depth_ = 0;
  bool stopped_ = false;
};

// The bytes that start an XML name, continue one, and white space (ASCII only: every
// byte from 0x80 counts as a name byte, as in the scanner).
namespace xml_bytes {
enum : std::uint8_t { kNameStart = 1, kNameChar = 2, kSpace = 4 };
constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool start =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    t[c] =
        static_cast<std::uint8_t>((start ? kNameStart : 0) | (name ? kNameChar : 0) |
                                  ((c == ' ' || c == '\n' || c == '\t' || c == '\r') ? kSpace : 0));
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kClasses = make_classes();
inline bool is_a(char c, std::uint8_t cls) {
  return (kClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

// The position of the first of `a`, `b` or `c` in d[i, limit), or `limit`. Sixteen bytes
// at a time where the processor allows: cell texts are mostly longer than a few bytes.
inline std::size_t find_first_of(const char* d, std::size_t i, std::size_t limit, char a, char b,
                                 char c) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  for (; i + 16 <= limit; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, va), _mm_cmpeq_epi8(bytes, vb)),
                     _mm_cmpeq_epi8(bytes, vc));
    if (const int mask = _mm_movemask_epi8(hits))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < limit; ++i)
    if (d[i] == a || d[i] == b || d[i] == c) return i;
  return limit;
}

// Whether `doc` holds the literal `what` at `at`, ending by `limit`. (Its length known
// here, the comparison compiles to a few loads.)
template <std::size_t N>
inline bool has_at(std::string_view doc, std::size_t at, std::size_t limit, const char (&what)[N]) {
  return at + (N - 1) <= limit && std::memcmp(doc.data() + at, what, N - 1) == 0;
}

// Past the start tag of a text element, <t> or <t xml:space="preserve"> (as most writers
// put text with outer blanks), at `at`: the position after it, or 0.
inline std::size_t after_text_start(std::string_view doc, std::size_t at, std::size_t limit) {
  if (has_at(doc, at, limit, "<t>")) return at + 3;
  if (has_at(doc, at, limit, "<t xml:space=\"preserve\">")) return at + 24;
  return 0;
}

// The end of plain text from `i`, text free of references and carriage returns: the
// position of the '<' after it, or npos when a '&' or '\r' comes first or `limit` does.
inline std::size_t plain_text_end(std::string_view doc, std::size_t i, std::size_t limit) {
  i = find_first_of(doc.data(), i, limit, '<', '&', '\r');
  return i < limit && doc[i] == '<' ? i : std::string_view::npos;
}

}  // namespace xml_bytes

inline bool is_xml_space(char c) {
  return xml_bytes::is_a(c, xml_bytes::kSpace);
}

// Appends the decoded form of raw XML character data to `out`: the five predefined
// entities and character references are replaced and "\r\n" / "\r" become "\n".
// Returns false for an unknown or malformed reference or text that is not UTF-8.
bool decode_xml_text(std::string_view raw, std::string& out);

// Leading and trailing XML white space removed.
inline std::string_view trim(std::string_view s) {
  while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
  return s;
}

// A whole number in decimal digits (no sign, no blanks; zeros ahead allowed), or nullopt,
// also when it does not fit T.
template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (text.empty()) return std::nullopt;
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, T{10}, &value) ||
        __builtin_add_overflow(value, static_cast<T>(c - '0'), &value))
      return std::nullopt;
  }
  return value;
}

}  // namespace zorvik::xlsx
