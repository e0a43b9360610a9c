/*
 * Builds template text for table-cell properties and copies XML through so that the template
 * engine finds no tag in it. append_cell_properties splits a cell's <w:tcPr> into its top-level
 * children. It then builds the gridSpan, vMerge and shd elements that the CellEdits ask for as
 * template expressions, and writes them among the old children in WordprocessingML order.
 * append_literal prints every brace that could open a tag, and with escapes it turns the literal
 * forms into plain braces through append_plain. has_literal_escapes tells a caller whether that
 * slower path is needed.
 */
#include "office/docx/cell_tags.h"

#include <array>
#include <cstring>
#include <vector>

#include "office/docx/xml_scan.h"

namespace zorvik::docx {

namespace {

// The children of <w:tcPr>, in the order WordprocessingML requires.
constexpr std::array<std::string_view, 18> kCellPropertyOrder = {
    "w:cnfStyle", "w:tcW",     "w:gridSpan", "w:hMerge",        "w:vMerge",    "w:tcBorders",
    "w:shd",      "w:noWrap",  "w:tcMar",    "w:textDirection", "w:tcFitText", "w:vAlign",
    "w:hideMark", "w:headers", "w:cellIns",  "w:cellDel",       "w:cellMerge", "w:tcPrChange"};

// Unknown names get 18, after every known one, so added properties are written before them;
// "w:shd" gets 6.
std::size_t rank_of(std::string_view name) {
  for (std::size_t k = 0; k < kCellPropertyOrder.size(); ++k)
    if (kCellPropertyOrder[k] == name) return k;
  return kCellPropertyOrder.size();
}

// An attribute value printed from an expression: no character that would end the
// attribute or break the markup.
std::string attribute_value(const std::string& expression) {
  // The value is cast to string and loses double quotes, newlines, carriage returns and tabs, so
  // whatever the expression yields cannot close the attribute's quotes.
  return "{{ (" + expression +
         ")|string|replace('\"', '')|replace('\\n', '')|replace('\\r', '')|replace('\\t', '') }}";
}

}  // namespace

void append_cell_properties(std::string& out, std::string_view props, const CellEdits& edits) {
  struct Child {
    std::string_view name, raw;
  };
  std::vector<Child> children;
  std::string_view open = "<w:tcPr>";
  // A cell without properties gets a bare "<w:tcPr>" holding only the added children.
  if (!props.empty()) {
    std::vector<xml::Token> tokens = xml::scan(props);
    // The first token, when it is a start tag, is kept as written, with its attributes.
    if (!tokens.empty() && tokens[0].kind == xml::Token::Open)
      open = props.substr(tokens[0].begin, tokens[0].end - tokens[0].begin);
    // depth counts the open elements below <w:tcPr>, and begin marks where the current top-level
    // child starts. A child is recorded when an empty element sits at depth 0 or when its close
    // brings depth back to 0. A close met at depth 0 is </w:tcPr> and ends the scan.
    int depth = 0;
    std::size_t begin = 0;
    for (std::size_t t = 1; t < tokens.size(); ++t) {
      const xml::Token& tok = tokens[t];
      if (depth == 0 && (tok.kind == xml::Token::Open || tok.kind == xml::Token::Empty))
        begin = tok.begin;
      if (tok.kind == xml::Token::Open) ++depth;
      if (tok.kind == xml::Token::Close && depth-- == 0) break;  // </w:tcPr>
      if (depth == 0 && (tok.kind == xml::Token::Close || tok.kind == xml::Token::Empty))
        children.push_back({tok.name, props.substr(begin, tok.end - begin)});
    }
  }
  std::string span;
  if (!edits.span.empty()) span = "{{ (" + edits.span + ")|int }}";
  // across overrides any explicit span. The cell spans loop.length columns, times its own gridSpan
  // if it has one: with w:gridSpan w:val="2" in a loop of 3 iterations it gets "{{ 2 * loop.length
  // }}", which prints 6.
  if (edits.across) {
    std::string_view value;
    span = "{{ loop.length }}";
    for (const Child& c : children)
      if (c.name == "w:gridSpan" && xml::attribute(c.raw, "w:val", value))
        span = "{{ " + std::string(value) + " * loop.length }}";
  }
  struct Added {
    std::string_view name;
    std::string xml;
  };
  std::vector<Added> added;
  if (!span.empty()) added.push_back({"w:gridSpan", "<w:gridSpan w:val=\"" + span + "\"/>"});
  // The first copy a row loop makes restarts the vertical merge, and every later copy continues
  // it.
  if (edits.down)
    added.push_back({"w:vMerge",
                     "<w:vMerge w:val=\"{% if loop.first %}restart{% else %}continue{% endif "
                     "%}\"/>"});
  if (!edits.fill.empty())
    added.push_back({"w:shd", "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" +
                                  attribute_value(edits.fill) + "\"/>"});
  // added is already in rank order (gridSpan 2, vMerge 4, shd 6). Before each old child, every
  // added element of equal or lower rank is written, and an old child whose name an added one has
  // is dropped. For old tcW, shd and vAlign with added gridSpan and shd, the output is tcW,
  // gridSpan, the new shd, vAlign.
  append_literal(out, open);
  std::size_t next = 0;  // the first of `added` not yet written
  for (const Child& c : children) {
    const std::size_t rank = rank_of(c.name);
    while (next < added.size() && rank_of(added[next].name) <= rank) out += added[next++].xml;
    bool replaced = false;
    for (const Added& a : added) replaced = replaced || a.name == c.name;
    if (!replaced) append_literal(out, c.raw);
  }
  while (next < added.size()) out += added[next++].xml;
  out += "</w:tcPr>";
}

namespace {

// Appends text without tag openings; with `escapes`, }_} and %_} become }} and %}.
void append_plain(std::string& out, std::string_view text, bool escapes) {
  if (!escapes) {
    out.append(text);
    return;
  }
  // A "_}" preceded by '}' or '%' loses its underscore, so "}_}" becomes "}}" and "%_}" becomes
  // "%}"; any other "_}" is copied unchanged.
  for (std::size_t at = text.find("_}"); at != std::string_view::npos; at = text.find("_}")) {
    bool closes = at > 0 && (text[at - 1] == '}' || text[at - 1] == '%');
    out.append(text.substr(0, closes ? at : at + 2));
    if (closes) out += '}';
    text.remove_prefix(at + 2);
  }
  out.append(text);
}

}  // namespace

void append_literal(std::string& out, std::string_view text, bool escapes) {
  if (text.empty()) return;
  std::size_t i = 0;
  // A '{' followed by '{', '%', '#' or by nothing is printed through "{{ '{' }}". The last case
  // covers a brace at the end of the text, since the next piece appended could complete a tag with
  // it.
  if (!escapes) {  // the common case, kept lean: preparation copies all markup through here
    while (const void* p = std::memchr(text.data() + i, '{', text.size() - i)) {
      std::size_t at = static_cast<const char*>(p) - text.data();
      char next = at + 1 < text.size() ? text[at + 1] : '\0';
      if (next == '{' || next == '%' || next == '#' || next == '\0') {
        out.append(text.substr(i, at - i));
        out += "{{ '{' }}";
      } else {
        out.append(text.substr(i, at + 1 - i));
      }
      i = at + 1;
    }
    out.append(text.substr(i));
    return;
  }
  while (true) {
    const void* p = std::memchr(text.data() + i, '{', text.size() - i);
    if (!p) break;
    std::size_t at = static_cast<const char*>(p) - text.data();
    char next = at + 1 < text.size() ? text[at + 1] : '\0';
    // "{_{" and "{_%" become the printed strings "{{" and "{%", and all three characters are
    // consumed.
    if (escapes && next == '_' && at + 2 < text.size() &&
        (text[at + 2] == '{' || text[at + 2] == '%')) {
      append_plain(out, text.substr(i, at - i), true);
      out += text[at + 2] == '{' ? "{{ '{{' }}" : "{{ '{%' }}";
      i = at + 3;
    } else if (next == '{' || next == '%' || next == '#' || next == '\0') {
      // Text before the brace goes through append_plain, so any "}_}" or "%_}" in it is turned as
      // well.
      append_plain(out, text.substr(i, at - i), escapes);
      out += "{{ '{' }}";
      i = at + 1;
    } else {
      append_plain(out, text.substr(i, at + 1 - i), escapes);
      i = at + 1;
    }
  }
  append_plain(out, text.substr(i), escapes);
}

bool has_literal_escapes(std::string_view text) {
  // Looks at every underscore: "{_{" and "{_%" count as opening forms, "}_}" and "%_}" as closing
  // ones, and the first form found answers.
  for (std::size_t at = text.find('_'); at != std::string_view::npos; at = text.find('_', at + 1)) {
    bool opens = at > 0 && text[at - 1] == '{' && at + 1 < text.size() &&
                 (text[at + 1] == '{' || text[at + 1] == '%');
    bool closes = at > 0 && (text[at - 1] == '}' || text[at - 1] == '%') && at + 1 < text.size() &&
                  text[at + 1] == '}';
    if (opens || closes) return true;
  }
  return false;
}

}  // namespace zorvik::docx
