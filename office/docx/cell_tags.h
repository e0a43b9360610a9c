// Table-cell properties that cell tags ({% cellbg %}, {% colspan %}, {% hm %}, {% vm %})
// set while a template is prepared.
#pragma once

#include <string>
#include <string_view>

namespace zorvik::docx {

struct CellEdits {
  std::string fill;     // expression of the background colour; empty: unchanged
  std::string span;     // expression of the number of grid columns; empty: unchanged
  bool across = false;  // the copies a cell loop makes of this cell merge into one
  bool down = false;    // the copies a row loop makes of this cell merge into one
  bool any() const { return !fill.empty() || !span.empty() || across || down; }
};

// Appends the template text of a cell's <w:tcPr> with `edits` applied: `props` is the
// raw XML of the cell's properties element, empty when it has none. The new properties
// replace those of the same name and stand where WordprocessingML orders them.
void append_cell_properties(std::string& out, std::string_view props, const CellEdits& edits);

// Copies XML text so that the template engine sees no tag in it: an opening brace that
// could start a tag is printed by the engine instead. With `escapes`, the literal forms
// {_{ }_} {_% %_} become {{ }} {% %} as text.
void append_literal(std::string& out, std::string_view text, bool escapes = false);

// Whether `text` holds one of the literal forms {_{ }_} {_% %_}.
bool has_literal_escapes(std::string_view text);

}  // namespace zorvik::docx
