// Reading a workbook sheet into a DataTable.
//
// The sheet's first row is the header, even when it is empty; every following sheet row
// up to the last one holding a value is a data row, labelled 0, 1, 2, … in sheet order
// (all-missing rows included). The table is as wide as the longest row, counted from
// column A (or from the range's first column) to the last cell holding a value. Cells
// read as text by the forms of office/xlsx/xlsx_reader.h.
//
// Column names, left to right: a text header gives itself, unchanged; an empty header
// gives "Unnamed: N" (N the column's zero-based position in the table); a number, date or
// truth value gives a non-text name with its text form. Names are then made unique, the
// columns with a header first and the unnamed ones after: a name already taken becomes
// name.1, name.2, …, skipping any suffixed name that some header cell carries itself.
// An empty sheet gives a table without columns and rows.
//
// Failures: FileSystemError for a missing file, WorkbookError (kind "BadWorkbook") for a
// file that is not a readable workbook or a sheet too large to hold, SheetNotFound for an
// unknown sheet name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/xlsx/xlsx_reader.h"
#include "tables/data_table.h"

namespace zorvik {

// Which sheet to read: the first worksheet (hidden or not; chart sheets are skipped), or
// the sheet of an exact name.
struct SheetChoice {
  std::optional<std::string> name;

  static SheetChoice first_worksheet() { return {}; }
  static SheetChoice named(std::string name) { return {std::move(name)}; }
};

// The most memory a table read from a sheet may take: its cells (sizeof(Cell) each, the
// missing ones between the values of a column too, except where a column's values lie
// far apart and it is kept as a list of them), its row labels, and the bytes of its
// texts. A sheet of a million rows and a few dozen columns fits; a small file that repeats
// far more cells than that fails early with WorkbookError instead of exhausting memory.
// A lone value far from the rest (XFD1048576) costs little.
inline constexpr std::size_t kMaxTableBytes = std::size_t{2} << 30;

// The most cells a table may span, rows (header included) times columns, for an
// operation that writes out every cell of it: what the sheet could hold if every cell
// were there. The list reports are such; a lone value at XFD1048576 makes a table they
// cannot write.
inline constexpr std::size_t kMaxGridCells = kMaxTableBytes / sizeof(Cell);
inline bool fits_as_grid(const DataTable& table) {
  return table.column_count() == 0 || table.row_count() + 1 <= kMaxGridCells / table.column_count();
}

// Reads a sheet of the workbook at `path`. `columns`, when given, are letters such as
// "A:B" naming the only columns read (std::invalid_argument when malformed).
DataTable read_sheet(const std::filesystem::path& path,
                     const SheetChoice& sheet = SheetChoice::first_worksheet(),
                     std::optional<std::string_view> columns = std::nullopt);

// The column names for a header row (one optional typed value per column), by the rules
// above. Exposed for tests.
struct HeaderCell {
  xlsx::ValueType type;
  std::string text;
};
std::vector<ColumnName> name_columns(const std::vector<std::optional<HeaderCell>>& header);

// list_sheet_names(path) comes from office/xlsx/xlsx_reader.h.
using xlsx::list_sheet_names;

}  // namespace zorvik
