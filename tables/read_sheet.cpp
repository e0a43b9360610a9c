#include "tables/read_sheet.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/fs.h"

namespace zorvik {
namespace {

// Collects a sheet's cells column by column. Rows and columns grow only as far as cells
// with a value reach. A column whose cells lie far apart (a character typed at XFD5000
// below a short list, say) is kept as a list of its cells rather than one cell per row,
// so that memory follows the cells the sheet holds, not its grid; the table never takes
// more than kMaxTableBytes, checked before the memory is taken.
class TableBuilder final : public xlsx::CellSink {
 public:
  explicit TableBuilder(std::string path) : path_(std::move(path)) {}

  void cell(std::uint32_t row, std::uint32_t column, xlsx::ValueType type,
            std::string_view text) override {
    text_bytes_ += text.size();
    if (row == 0) {
      width_ = std::max<std::size_t>(width_, column + 1);
      if (header_.size() <= column) header_.resize(column + 1);
      header_[column] = HeaderCell{type, std::string(text)};
      check();
      return;
    }
    rows_ = std::max<std::size_t>(rows_, row);
    width_ = std::max<std::size_t>(width_, column + 1);
    if (columns_.size() <= column) columns_.resize(column + 1);
    PartColumn& part = columns_[column];
    if (part.sparse) {
      add_entry(part, row - 1, arena_.make(text));
      return;
    }
    std::vector<Cell>& cells = part.cells;
    if (cells.size() + 1 == row) {  // the usual case: the next row of this column
      if (cells.capacity() == 0 && expected_rows_ > 0 &&
          reserved_cells_ + expected_rows_ <= max_cells_) {
        cells.reserve(expected_rows_);
        reserved_cells_ += expected_rows_;
      }
      cells.push_back(arena_.make(text));
      ++part.held;
      ++held_cells_;
      check();
      return;
    }
    if (cells.size() < row && mostly_missing(part.held + 1, row)) {
      make_sparse(part);
      add_entry(part, row - 1, arena_.make(text));
      return;
    }
    if (cells.size() < row) {
      held_cells_ += row - cells.size();
      check();
      cells.resize(row);
    }
    if (!cells[row - 1]) ++part.held;
    cells[row - 1] = arena_.make(text);
  }

  void expect_rows(std::uint32_t rows, std::size_t max_cells) override {
    // Room for the rows the sheet says it has, within the cells its part could hold, so
    // that a lying extent reserves nothing much.
    expected_rows_ = rows;
    max_cells_ = max_cells;
  }

  DataTable finish() && {
    if (width_ == 0) return {};
    header_.resize(width_);
    columns_.resize(width_);
    std::vector<Column> columns;
    columns.reserve(width_);
    for (PartColumn& part : columns_) {
      if (!part.sparse && part.cells.size() < rows_ && mostly_missing(part.held, rows_))
        make_sparse(part);
      if (part.sparse) {
        columns.push_back(Column::sparse(rows_, std::move(part.entries)));
        continue;
      }
      held_cells_ += rows_ - part.cells.size();
      check();
      part.cells.resize(rows_);
      columns.emplace_back(std::move(part.cells));
    }
    std::vector<RowLabel> labels(rows_);
    std::iota(labels.begin(), labels.end(), RowLabel{0});
    return DataTable(name_columns(header_), std::move(columns), std::move(labels));
  }

 private:
  // A column being read: one cell per row so far, or its cells with their rows.
  struct PartColumn {
    std::vector<Cell> cells;
    std::vector<Column::Entry> entries;
    std::size_t held = 0;  // cells with a value
    bool sparse = false;
  };

  // Whether a column of `rows` rows of which `held` hold a value is better kept as a list.
  static bool mostly_missing(std::size_t held, std::size_t rows) {
    return rows >= Column::kSparseMinRows && held * Column::kDenseShare < rows;
  }

  void make_sparse(PartColumn& part) {
    held_cells_ -= part.cells.size();
    for (std::size_t r = 0; r < part.cells.size(); ++r)
      if (part.cells[r]) part.entries.push_back(Column::Entry{r, std::move(part.cells[r])});
    part.cells = {};
    part.sparse = true;
    held_cells_ += part.entries.size() * 2;  // an entry takes about two cells' room
  }

  void add_entry(PartColumn& part, std::size_t row, Cell cell) {
    auto& entries = part.entries;
    held_cells_ += 2;
    check();
    if (entries.empty() || entries.back().row < row) {
      entries.push_back(Column::Entry{row, std::move(cell)});
      return;
    }
    // A row out of order: rare, so the search costs nothing in the usual case.
    auto it =
        std::lower_bound(entries.begin(), entries.end(), row,
                         [](const Column::Entry& entry, std::size_t r) { return entry.row < r; });
    if (it != entries.end() && it->row == row) {
      it->cell = std::move(cell);
    } else {
      entries.insert(it, Column::Entry{row, std::move(cell)});
    }
  }

  // Throws when the cells and texts so far, with the row labels and column names the
  // table will need, pass kMaxTableBytes.
  void check() const {
    const std::size_t bytes =
        (held_cells_ + width_) * sizeof(Cell) + (rows_ + 1) * sizeof(RowLabel) + text_bytes_;
    if (bytes > kMaxTableBytes) too_large();
  }

  [[noreturn]] void too_large() const {
    throw WorkbookError(fmt::format(
        "'{}': the sheet is too large to read ({} rows by {} columns, {} MiB of text; at most "
        "{} MiB in all)",
        path_, rows_ + 1, width_, text_bytes_ >> 20, kMaxTableBytes >> 20));
  }

  std::string path_;
  std::size_t rows_ = 0;            // data rows so far (sheet rows after the header)
  std::size_t width_ = 0;           // columns so far
  std::size_t text_bytes_ = 0;      // the bytes of every text taken
  std::size_t held_cells_ = 0;      // cells taken room for, missing ones between too
  std::size_t expected_rows_ = 0;   // data rows the sheet says it has (a hint)
  std::size_t max_cells_ = 0;       // the most cells the hint may reserve room for
  std::size_t reserved_cells_ = 0;  // reserved so far
  std::vector<std::optional<HeaderCell>> header_;
  std::vector<PartColumn> columns_;
  CellArena arena_;  // the cells' texts
};

ColumnName::Kind name_kind(xlsx::ValueType type) {
  switch (type) {
    case xlsx::ValueType::Number:
      return ColumnName::Kind::Number;
    case xlsx::ValueType::Date:
      return ColumnName::Kind::Date;
    case xlsx::ValueType::Boolean:
      return ColumnName::Kind::Boolean;
    case xlsx::ValueType::Text:
      break;
  }
  return ColumnName::Kind::Text;
}

}  // namespace

std::vector<ColumnName> name_columns(const std::vector<std::optional<HeaderCell>>& header) {
  const std::size_t n = header.size();
  std::vector<ColumnName> base(n);
  std::vector<std::size_t> order;  // columns with a header first, then the unnamed ones
  std::unordered_set<ColumnName, ColumnNameHash> carried;
  for (std::size_t i = 0; i < n; ++i) {
    if (!header[i]) continue;
    base[i] = header[i]->type == xlsx::ValueType::Text
                  ? ColumnName(header[i]->text)
                  : ColumnName::of_value(name_kind(header[i]->type), header[i]->text);
    carried.insert(base[i]);
    order.push_back(i);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (header[i]) continue;
    base[i] = ColumnName(fmt::format("Unnamed: {}", i));
    order.push_back(i);
  }

  std::vector<ColumnName> names(n);
  std::unordered_set<ColumnName, ColumnNameHash> taken;
  std::unordered_map<ColumnName, int, ColumnNameHash> next_suffix;
  for (std::size_t i : order) {
    ColumnName name = base[i];
    if (taken.count(name)) {
      int& k = next_suffix.try_emplace(name, 1).first->second;
      ColumnName candidate;
      do {
        candidate = ColumnName(fmt::format("{}.{}", name.text(), k++));
      } while (taken.count(candidate) || carried.count(candidate));
      name = std::move(candidate);
    }
    taken.insert(name);
    names[i] = std::move(name);
  }
  return names;
}

DataTable read_sheet(const std::filesystem::path& path, const SheetChoice& sheet,
                     std::optional<std::string_view> columns) {
  std::optional<xlsx::ColumnSpan> span;
  if (columns) span = xlsx::ColumnSpan::parse(*columns);
  xlsx::WorkbookReader reader(path);
  std::size_t index;
  if (sheet.name) {
    index = reader.sheet_index(*sheet.name);
  } else if (auto first = reader.first_worksheet()) {
    index = *first;
  } else {
    throw WorkbookError(fmt::format("'{}' has no worksheet", path_to_utf8(path)));
  }
  TableBuilder builder(path_to_utf8(path));
  reader.read_cells(index, builder, span);
  return std::move(builder).finish();
}

}  // namespace zorvik
