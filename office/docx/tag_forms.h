// How the template preparer reads one tag found in a document's text.
//
// Besides the language's own {{ … }}, {% … %} and {# … #}, a document template may hold
// the forms that templates made for other mail-merge tools use:
//
//   {%p …%} {%tr …%} {%tc …%}           the plain tag replaces its paragraph, table row
//                                        or table cell
//   {%r …%}                              the plain tag, between runs
//   {#p …#} {#tr …#} {#tc …#}            the paragraph, row or cell goes
//   {{p x}}  {{r x}}                     x printed as a paragraph / run of its own
//   {% cellbg c %}  {% colspan n %}      the cell gets background colour c / spans n
//                                        grid columns
//   {% hm %}  {% vm %}                   inside a cell loop / row loop: the cell's copies
//                                        merge into one horizontally / vertically
//   {%- … %} and {% … -%}                also join the text before / after the tag
//                                        across paragraph ends; alone in a table row,
//                                        the row tag's form
//   {{%tr …%}}                           braces typed twice around an element tag go with
//                                        the element
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zorvik::docx {

// Elements a tag can stand for.
enum Level { kParagraph, kRow, kCell, kRun, kLevels };
inline constexpr std::array<std::string_view, kLevels> kLevelElement = {"w:p", "w:tr", "w:tc",
                                                                        "w:r"};

struct TagForm {
  enum Kind {
    Plain,         // a tag of the language, as it is
    Element,       // `text` (a plain tag) replaces the element at `level`
    Comment,       // the element at `level` goes
    PrintElement,  // `text` ("{{ x }}") prints as the element at `level` of its own
    CellFill,      // `text`: the expression of the colour
    CellSpan,      // `text`: the expression of the column count
    MergeAcross,   // {% hm %}
    MergeDown,     // {% vm %}
  };
  Kind kind = Plain;
  int level = -1;
  std::string text;
};

// Reads a tag already passed through normalise_tag().
TagForm read_tag(const std::string& tag);

// Tag text as the template language should read it: outside string literals Word's
// typographic quotes (“ ” „ « » ‘ ’ ‚) delimit strings as plain quotes do and a
// non-breaking space is a blank; inside a literal every character stays as typed.
std::string normalise_tag(std::string_view tag);

}  // namespace zorvik::docx
