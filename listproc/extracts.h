// What the report workbooks of list processing hold, built from the cleaned table.
//
// Source row number: a row's position in the table plus 2, its row on the source sheet
// (the first sheet row holds the column names). Every extract carries it in its first
// column.
//
// Per-column extracts (duplicates, mixed alphabets) may repeat the whole table once per
// column, so they are kept as row positions into the table (RowExtract) and written
// row by row; the other reports are small tables (SheetTable).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tables/data_table.h"

namespace zorvik::listproc {

// One sheet of a report: a table whose columns marked `numeric` hold whole numbers
// written as numbers (an empty text there writes an empty cell).
struct SheetTable {
  std::string sheet;
  DataTable table;
  std::vector<bool> numeric;
};

// Rows of a source table under a first column `number_column` of their source row
// numbers, then every column of the table.
struct RowExtract {
  std::string sheet;
  std::string number_column;
  std::vector<std::size_t> rows;  // positions in the source table, in sheet order
};

inline std::int64_t source_row_number(std::size_t position) {
  return static_cast<std::int64_t>(position) + 2;
}

// --- Sheet names ---

// The first `length` characters of `name` with the characters that sheet names refuse
// replaced by "_" ([ ] ' + ( ) < > blank : " ? * | \ /, and with `controls` also
// carriage return, backspace, line feed and tab).
std::string sanitize_sheet_name(std::string_view name, std::size_t length, bool controls);

// Sheet names given so far, compared ignoring letter case (Cyrillic included).
class SheetNames {
 public:
  bool taken(std::string_view name) const;
  void add(std::string_view name);
  // `name`, or `name` + "_" + `number` when it is taken; the result is added.
  std::string unique(std::string name, std::size_t number);

 private:
  std::vector<std::string> folded_;
};

// --- Per-column extracts ---

inline constexpr std::string_view kDuplicateNumberColumn = "№ строки дубликата ";
inline constexpr std::string_view kMixingNumberColumn = "№ строки смешения ";

// For each column in order: the rows whose value occurs in another row of the column too
// (missing equals missing), sorted by that value by code point with missing last; no
// sheet for a column without repeats. Throws DuplicateColumn when a sheet would be built
// and the table already has a column named like the number column.
std::vector<RowExtract> collect_column_duplicates(const DataTable& table);
// The same for the rows whose cell holds a mixed-alphabet finding.
std::vector<RowExtract> collect_mixing_rows(const DataTable& table);

// --- Duplicates over several columns ---

// The user's column numbers: full stops become commas, every character but digits and
// commas is dropped, the rest is cut at commas (empty pieces dropped). Each number N
// counts from 1 (0 counts as 1) and gives position N - 1; the user's order and repeats
// are kept. Numbers too large to hold give SIZE_MAX.
std::vector<std::size_t> prepare_entry_str(std::string_view text);

inline constexpr std::string_view kManyNumberColumn = "№ строки дубликата";
inline constexpr std::string_view kDuplicateIdColumn = "ID_дубликата";

// For k = n … 1 over the first k chosen columns: the rows whose combination repeats,
// grouped by "ID_дубликата" (the key values as text, "nan" for missing, trimmed, joined
// by "_"), each group followed by an empty separator row; sheets "n" … "1", only for k
// with repeats. Throws DuplicateColumn when a sheet is built and the table already has
// a column "№ строки дубликата" or "ID_дубликата".
std::vector<SheetTable> collect_many_column_duplicates(const DataTable& table,
                                                       const std::vector<std::size_t>& positions);

// The same sheets kept as row positions into `table`, without copying it: rows in sheet
// order (grouped, each group in row order), where each group ends, and the groups' IDs.
// A sheet's cells: the source row number, the group's ID, then every column of the table,
// the key columns as their key text (many_key_text); an empty separator row after each
// group.
struct ManyColumnExtract {
  std::string sheet;
  std::vector<std::size_t> keys;        // the first k chosen columns
  std::vector<std::size_t> rows;        // positions in the table, in sheet order
  std::vector<std::size_t> group_ends;  // per group: one past its last entry in `rows`
  std::vector<std::string> group_ids;
};
std::vector<ManyColumnExtract> collect_many_column_extracts(
    const DataTable& table, const std::vector<std::size_t>& positions);

// A key cell as written: trimmed, "nan" for missing.
std::string_view many_key_text(const Cell& cell);

// --- Error cells ---

inline constexpr std::string_view kErrorRowColumn = "№ строки с ошибкой в исходном файле";

// One sheet per column (columns named with "Unnamed" left out) holding the rows whose cell
// is an error text: their source row numbers and the cells. Throws DuplicateColumn for a
// column named "№ строки с ошибкой в исходном файле" that holds an error.
std::vector<SheetTable> collect_error_cells(const DataTable& table);

// --- Value counts ---

struct ValueCount {
  std::string_view value;  // the table's own text
  std::size_t count = 0;
};
// The distinct texts of column `column` with their counts, largest count first (equal
// counts in order of first appearance); missing cells are not counted. The values refer
// to the table's cells.
std::vector<ValueCount> count_values(const DataTable& table, std::size_t column);

}  // namespace zorvik::listproc
