// Paragraph and page breaks inside printed values.
//
// append_run_text() prints a value inside a run's text and cannot end the paragraph there:
// it does not know the paragraph's or the run's properties. It leaves the value's \a
// (new paragraph) and \f (page break) in the text as marks, and resolve_break_marks()
// turns them into WordprocessingML once the part is rendered:
//
//  * \a ends the text, run and paragraph there and opens a new paragraph with the same
//    paragraph properties, holding a run with the same run properties;
//  * \f does the same with an empty paragraph holding a page break between the two.
//
// Elements between the paragraph and the text (hyperlinks, content controls, revision
// marks) are closed before the break and opened again after it. Section properties of a
// split paragraph move to its last piece, so the section still ends where it ended.
// A mark outside any paragraph is dropped.
#pragma once

#include <string>
#include <string_view>

namespace zorvik::docx {

// Whether a rendered part holds a mark: only then is resolve_break_marks() needed.
bool has_break_marks(std::string_view xml);

std::string resolve_break_marks(std::string_view xml);

}  // namespace zorvik::docx
