// DataTable: a sheet as text.
//
// A table is an ordered list of unique column names and rows in sheet order. Every cell
// is text or missing (a Cell, tables/cell.h); missing is distinct from every
// text, the empty text and a single blank included. Each row carries a label, its
// zero-based position among the sheet's data rows (sheet row = label + 2), which it keeps
// through every filter, sort, copy and append. Tables are values: copying one gives an
// independent table.
//
// Column names are normally text. A header cell that held a number, a date or a truth
// value gives a non-text name: it has a text form (text()), but it is not equal to the
// text name with the same characters, so looking up the number column 5 by the text "5"
// fails until the caller turns names into text (names_to_text()).
//
// Failures: a name the table lacks is ColumnNotFound (carrying the name); adding a column
// under a name the table already has is DuplicateColumn; mismatched shapes are kind
// "BadTable"; an invalid regular expression is kind "BadPattern".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "tables/cell.h"
#include "tables/column.h"

namespace zorvik {

using RowLabel = std::int64_t;

class ColumnName {
 public:
  // What a header cell held.
  enum class Kind : std::uint8_t { Text, Number, Date, Boolean };

  ColumnName() = default;
  ColumnName(std::string text) : text_(std::move(text)) {}  // NOLINT: text names are the norm
  ColumnName(const char* text) : text_(text) {}             // NOLINT
  ColumnName(std::string_view text) : text_(text) {}        // NOLINT
  // A name from a header cell that held a number, date or truth value, with its text form.
  static ColumnName of_value(Kind kind, std::string text_form) {
    ColumnName name(std::move(text_form));
    name.kind_ = kind;
    return name;
  }

  Kind kind() const { return kind_; }
  bool is_text() const { return kind_ == Kind::Text; }
  // The name as text: the name itself, or the text form of a non-text header value.
  const std::string& text() const { return text_; }
  // The same name as a text name.
  ColumnName as_text() const { return ColumnName(text_); }

  // Names are equal when both kind and text are: number 5 != text "5".
  friend bool operator==(const ColumnName&, const ColumnName&) = default;

 private:
  std::string text_;
  Kind kind_ = Kind::Text;
};

struct ColumnNameHash {
  std::size_t operator()(const ColumnName& name) const {
    return std::hash<std::string>()(name.text()) ^ static_cast<std::size_t>(name.kind());
  }
};

// A column the table lacks. Kind "ColumnNotFound".
class ColumnNotFound : public Error {
 public:
  explicit ColumnNotFound(ColumnName column,
                          std::source_location where = std::source_location::current());
  const ColumnName& column() const { return column_; }

 private:
  ColumnName column_;
};

// A column added under a name the table already has. Kind "DuplicateColumn".
class DuplicateColumn : public Error {
 public:
  explicit DuplicateColumn(ColumnName column,
                           std::source_location where = std::source_location::current());
  const ColumnName& column() const { return column_; }

 private:
  ColumnName column_;
};

// One row as ordered (column name text, cell) pairs, in column order: what a template
// receives for one document.
using RowRecord = std::vector<std::pair<std::string, Cell>>;

class DataTable {
 public:
  // No columns, no rows.
  DataTable() = default;
  // The given columns and no rows. Throws DuplicateColumn.
  explicit DataTable(std::vector<ColumnName> columns);
  // Columns with their cells (column-major) and the row labels. Every column must have
  // one cell per label (kind "BadTable"); names must be unique (DuplicateColumn).
  DataTable(std::vector<ColumnName> columns, std::vector<Column> cells,
            std::vector<RowLabel> labels);

  // --- Shape and access ---
  std::size_t row_count() const { return labels_.size(); }
  std::size_t column_count() const { return names_.size(); }
  bool empty() const { return labels_.empty(); }

  const std::vector<ColumnName>& columns() const { return names_; }
  // The name at zero-based position `index` (std::out_of_range past the end).
  const ColumnName& column_name(std::size_t index) const { return names_.at(index); }
  std::optional<std::size_t> find_column(const ColumnName& name) const;
  bool has_column(const ColumnName& name) const { return find_column(name).has_value(); }
  // Throws ColumnNotFound.
  std::size_t column_index(const ColumnName& name) const;

  // The cells of a column, in row order. Throws ColumnNotFound.
  const Column& column(const ColumnName& name) const;
  const Column& column_at(std::size_t index) const { return cells_.at(index); }

  RowLabel label(std::size_t row) const { return labels_.at(row); }
  const std::vector<RowLabel>& labels() const { return labels_; }

  const Cell& cell(std::size_t row, std::size_t column) const { return cells_.at(column).at(row); }
  const Cell& cell(std::size_t row, const ColumnName& name) const {
    return cell(row, column_index(name));
  }
  void set_cell(std::size_t row, std::size_t column, Cell value) {
    cells_.at(column).set(row, std::move(value));
  }
  void set_cell(std::size_t row, const ColumnName& name, Cell value) {
    set_cell(row, column_index(name), std::move(value));
  }
  // The cells of one row, in column order.
  std::vector<Cell> row(std::size_t row) const;

  // --- Building and reshaping ---

  // Appends a row with one cell per column (kind "BadTable" otherwise).
  void add_row(RowLabel label, std::vector<Cell> cells);
  // Puts a new column at `position` (0 … column_count()). Throws DuplicateColumn, or
  // "BadTable" when `cells` does not hold one cell per row.
  void insert_column(std::size_t position, ColumnName name, Column cells);
  // Replaces the cells of column `name` where it stands, or appends it at the end.
  void set_column(const ColumnName& name, Column cells);
  // Removes a column. Throws ColumnNotFound.
  void remove_column(const ColumnName& name);
  // Renames a column in place. Throws ColumnNotFound or DuplicateColumn.
  void rename_column(const ColumnName& from, ColumnName to);
  // Turns every name into its text form. Throws DuplicateColumn when two names then
  // coincide (a number header 5 beside a text header "5").
  void names_to_text();

  // Stacks the rows of `other`, which must have the same columns in the same order
  // ("BadTable" otherwise), keeping their labels (labels may then repeat).
  void append(const DataTable& other);
  static DataTable concat(const std::vector<DataTable>& tables);

  // --- Filters; each keeps the rows' labels ---

  // Removes every row whose cells are all missing.
  void drop_empty_rows();
  // The rows at the given positions, in the given order.
  DataTable take_rows(const std::vector<std::size_t>& rows) const;
  // The rows for which `keep(row position)` holds.
  DataTable filter(const std::function<bool(std::size_t row)>& keep) const;
  // The rows whose cell in `column` equals `value` exactly; missing equals nothing.
  DataTable select_equal(const ColumnName& column, std::string_view value) const;

  // --- Cell rewriting ---

  // Replaces every missing cell (of the table, or of the given columns) with `text`.
  void fill_missing(const std::string& text);
  void fill_missing(const std::vector<ColumnName>& columns, const std::string& text);
  // Replaces each cell by `f(cell)`; missing cells are passed as missing. `f` must give
  // equal cells equal results: a long, mostly empty column passes it the cell its empty
  // rows share once for them all.
  using CellFunction = std::function<Cell(const Cell&)>;
  void map_cells(const CellFunction& f);
  void map_column(const ColumnName& column, const CellFunction& f);
  void map_columns(const std::vector<ColumnName>& columns, const CellFunction& f);
  // Calls `f(Cell&)` to change the cells of the column at `index` in place. A column kept
  // sparse (tables/column.h) shows `f` the cell that most of its rows share only once, so
  // `f` must treat equal cells alike.
  template <typename F>
  void rewrite_column_at(std::size_t index, F&& f) {
    cells_.at(index).rewrite(std::forward<F>(f));
  }
  // Turns every cell of the column into text: missing becomes "nan".
  void cells_to_text(const ColumnName& column);

  // --- Queries ---

  // Each distinct cell of the column once, in order of first appearance; missing is a
  // value of its own.
  std::vector<Cell> unique(const ColumnName& column) const;
  // One flag per row: whether its values in `columns` occur in another row too (the first
  // occurrence included); missing equals missing.
  std::vector<bool> duplicated(const std::vector<ColumnName>& columns) const;
  // The distinct texts of the column, ascending by code point, each with the rows that
  // hold it (labels kept); rows whose cell is missing belong to no group.
  std::vector<std::pair<std::string, DataTable>> group_by(const ColumnName& column) const;
  // Sorts the rows by the column's text, comparing code points; missing cells last.
  // Stable: rows with equal keys keep their order.
  void sort_by(const ColumnName& column);

  // --- Conversions ---

  // One record per row, in row order.
  std::vector<RowRecord> to_records() const;
  RowRecord record(std::size_t row) const;
  // Each column name with its cells in row order, in column order.
  std::vector<std::pair<ColumnName, std::vector<Cell>>> to_lists() const;
  // The bytes the cells take, their texts not counted: a long column of nothing but
  // missing cells takes next to none.
  std::size_t cell_bytes() const;

  friend bool operator==(const DataTable&, const DataTable&) = default;

 private:
  void check_column_size(const Column& cells) const;

  std::vector<ColumnName> names_;
  std::vector<Column> cells_;  // column-major: cells_[column][row]
  std::vector<RowLabel> labels_;
};

// A name/value sheet (first column names, second column values) as a table with one row
// (label 0) whose columns are the names, in sheet order. Rows whose name is missing are
// skipped; a name given twice keeps its first position and its last value. Names are
// taken as text. Throws "BadTable" when the table has fewer than two columns.
DataTable transpose_name_value(const DataTable& sheet);

// A compiled regular expression (ICU syntax, Unicode-aware) for cell searches.
class CellPattern {
 public:
  // Throws Error kind "BadPattern".
  explicit CellPattern(std::string_view pattern);
  ~CellPattern();
  CellPattern(CellPattern&&) noexcept;
  CellPattern& operator=(CellPattern&&) noexcept;

  // Whether the pattern matches somewhere in the text; a missing cell never contains it.
  bool found_in(std::string_view text) const;
  bool found_in(const std::string& text) const { return found_in(std::string_view(text)); }
  bool found_in(const char* text) const { return found_in(std::string_view(text)); }
  bool found_in(const Cell& cell) const { return cell && found_in(std::string_view(*cell)); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether `cell` contains a match of `pattern`. Compile a CellPattern for repeated use.
bool contains(const Cell& cell, std::string_view pattern);

}  // namespace zorvik
