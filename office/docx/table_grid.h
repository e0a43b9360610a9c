// Table grids that follow the cells a rendering left in each row.
//
// A cell loop ({%tc for … %}) can leave rows with more or fewer cells than the table's
// w:tblGrid has columns; word processors then hide the extra cells or leave empty
// columns. fit_table_grids() rebuilds the grid of every such table to the widest row,
// counting w:gridSpan, w:gridBefore and w:gridAfter:
//
//  * with more columns needed, the existing columns shrink in proportion and the new ones
//    take the new average width, so the table keeps its total width;
//  * with fewer, the last columns go and their width is shared out evenly among the
//    columns that stay;
//  * every cell of such a table whose width is given in twentieths of a point (w:tcW of
//    type dxa) takes the width of the grid columns it now spans.
//
// Tables whose rows fit their grid are left exactly as they are, nested tables included.
#pragma once

#include <string>
#include <string_view>

namespace zorvik::docx {

// `xml` with the grids fitted; unchanged when every table fits.
std::string fit_table_grids(std::string_view xml);

}  // namespace zorvik::docx
