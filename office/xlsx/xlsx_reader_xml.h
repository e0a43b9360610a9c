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
// writers differ in the prefixes they use. A self-closing tag is reported as a start tag
// followed by its end tag.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::xlsx {

class XmlScanner {
 public:
  enum class Token { Start, End, Text, Eof };

  // `doc` must outlive the scanner; `what` names the part in messages.
  XmlScanner(std::string_view doc, std::string what);

  Token next();

  // Start and End: the tag's local name.
  std::string_view name() const { return local_; }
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
  enum class Simple { No, Empty, Text };
  Simple simple_content(std::string_view child, std::string_view& text);

  // Skips the content of the element just started, up to and including its end tag.
  void skip_element();

  struct Attr {
    std::string_view local;  // name without prefix
    std::string_view raw;    // value as written, references undecoded
  };
  // Start: every attribute, in document order.
  const std::vector<Attr>& attributes() const { return attrs_; }

  [[noreturn]] void fail(std::string_view why) const;

 private:
  struct Open {
    std::string_view qname;
    std::string_view local;
  };
  Token start_tag();
  Token end_tag();
  void skip_markup();

  std::string_view doc_;
  std::string what_;
  std::size_t pos_ = 0;
  std::size_t token_pos_ = 0;
  std::vector<Open> open_;  // the open elements, outermost first
  std::vector<Attr> attrs_;
  std::string_view local_;
  std::string_view text_;
  bool text_cdata_ = false;
  bool pending_end_ = false;
  bool root_seen_ = false;
};

// Appends the decoded form of raw XML character data to `out`: the five predefined
// entities and character references are replaced and "\r\n" / "\r" become "\n".
// Returns false for an unknown or malformed reference or text that is not UTF-8.
bool decode_xml_text(std::string_view raw, std::string& out);

bool is_valid_utf8(std::string_view text);

}  // namespace zorvik::xlsx
