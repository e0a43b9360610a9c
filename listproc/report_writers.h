// Report workbooks of list processing.
//
// Every writer leaves its workbook under a temporary name beside its target and gives it
// back as a PendingFile (base/fs.h): commit() puts it in place. So a run can write reports
// at the same time and still put them in place in its own order.
//
// Layout of every sheet: row 1 holds the column names from column A, then one sheet row
// per table row. Text cells are written as text, the columns marked numeric as numbers;
// missing cells and empty texts give cells without content. A failure never leaves half a
// file over a good one; a committed file replaces one of the same name.
//
// All writers stream their sheets row by row through office/xlsx/xlsx_stream_writer.h, each
// sheet deflated as its rows come, so memory stays bounded: the in-memory reports are
// already whole tables, and the per-column extracts, which may repeat the table once per
// column, never exist as tables at all. Widths are worked out from the tables before a
// sheet's rows are written.
//
// Failures: ExceedingQuantity for 253 or more sheets; FileSystemError when the target
// cannot be written (folder missing, file held open); Error kind "WorkbookWrite" when
// the workbook cannot take a sheet name or a cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "listproc/extracts.h"
#include "office/xlsx/xlsx_stream_writer.h"
#include "tables/data_table.h"

namespace zorvik::listproc {

// The most sheets a list-processing report may have, plus one.
inline constexpr std::size_t kSheetLimit = 253;

// Too many sheets for a report workbook. Kind "ExceedingQuantity".
class ExceedingQuantity : public Error {
 public:
  explicit ExceedingQuantity(std::size_t sheets,
                             std::source_location where = std::source_location::current());
  std::size_t sheets() const { return sheets_; }

 private:
  std::size_t sheets_;
};

// The highlight of error rows: black text on a solid orange fill.
inline constexpr unsigned kHighlightFill = 0xFFA500;

// A table to write as one sheet; `numeric` (when not null) marks the columns written as
// numbers.
struct SheetView {
  std::string name;
  const DataTable* table = nullptr;
  const std::vector<bool>* numeric = nullptr;
};
std::vector<SheetView> views_of(const std::vector<SheetTable>& sheets);

// The highlighting writer: sheet names are cut to 20 characters with refused characters
// replaced (and made unique by "_" + position); columns are as wide as their longest text
// plus 2, at most 40; every row holding an error text ("Ошибка"), the header row
// included, is filled orange across the table's columns.
[[nodiscard]] PendingFile write_highlighting_workbook(const std::filesystem::path& path,
                                                      const std::vector<SheetView>& sheets);

// The plain writer: sheet names as given, widths as above but at most 60, no colours.
// An empty list gives one empty sheet "Sheet".
[[nodiscard]] PendingFile write_plain_workbook(const std::filesystem::path& path,
                                               const std::vector<SheetView>& sheets);

// A table's cells made ready once for the reports that repeat its rows many times: the
// cells as a workbook's shared texts (cell (r, c) is text c * rows + r) and each row's
// cells as the XML that refers to them.
// Reports whose sheets together hold fewer rows than the table do without. May be used by
// several writers at once, on different threads; the table must outlive it.
class SharedCells {
 public:
  explicit SharedCells(const DataTable& source);
  SharedCells(const SharedCells&) = delete;
  SharedCells& operator=(const SharedCells&) = delete;

  // Whether sheets of `extract_rows` rows in all are worth it.
  static bool worth_it(const DataTable& source, std::size_t extract_rows);

  std::size_t cell_count() const { return rows_ * columns_; }
  // The text of cell number `i` (below cell_count()).
  std::string_view text(std::size_t i) const;
  // Cell (r, c)'s width in characters, at most 255; 0 for an empty or missing cell.
  std::size_t width(std::size_t r, std::size_t c) const { return widths_[r * columns_ + c]; }
  // Writes row `r`'s cells into sheet row `row` of `book` from `column` on.
  void write_row(xlsx::StreamWorkbookWriter& book, std::uint32_t row, std::uint32_t column,
                 std::size_t r) const;
  // Gives `book` its shared texts: the cells, then up to `count` the texts of `more`.
  void use_in(xlsx::StreamWorkbookWriter& book, std::size_t count,
              std::function<std::string_view(std::size_t)> more) const;

 private:
  const DataTable& source_;
  std::size_t rows_, columns_;
  std::vector<std::uint8_t> widths_;  // row-major
  std::string cells_xml_;
  std::vector<std::size_t> starts_;
  std::vector<std::uint32_t> counts_;
};

// The streaming writer for per-column extracts of `source`: per extract a sheet with the
// number column and the source's columns, rows in extract order; no widths or styles.
// No extracts give one empty sheet "Sheet". `cells`, when given, are `source`'s.
[[nodiscard]] PendingFile write_streamed_extracts(const std::filesystem::path& path,
                                                  const DataTable& source,
                                                  const std::vector<RowExtract>& extracts,
                                                  const SharedCells* cells = nullptr);

// The duplicates over several columns (collect_many_column_extracts) as the plain writer
// writes collect_many_column_duplicates' sheets, row by row from `source`.
[[nodiscard]] PendingFile write_many_column_duplicates(
    const std::filesystem::path& path, const DataTable& source,
    const std::vector<ManyColumnExtract>& extracts, const SharedCells* cells = nullptr);

// The value counts: per column a sheet "1", "2", …; A1 empty and B1 "Количество", a row per
// value (count_values), then "Итого" with the number of rows holding a value. Column A is
// 50 characters wide.
[[nodiscard]] PendingFile write_value_counts(const std::filesystem::path& path,
                                             const DataTable& table);

// The width of a column for the writers: its longest text (in characters) plus 2, at most
// `cap`; numbers and empty cells do not count.
std::size_t text_width(std::string_view text);

}  // namespace zorvik::listproc
