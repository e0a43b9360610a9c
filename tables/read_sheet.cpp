#include "tables/read_sheet.h"

#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/fs.h"

namespace zorvik {
namespace {

// Collects a sheet's cells column by column. Rows and columns grow only as far as cells
// with a value reach, and the table never past kMaxTableBytes, so a stray reference such
// as XFD1048576 costs nothing until it proves real and the check comes before the memory
// is taken.
class TableBuilder final : public xlsx::CellSink {
 public:
  explicit TableBuilder(std::string path) : path_(std::move(path)) {}

  void cell(std::uint32_t row, std::uint32_t column, xlsx::ValueType type,
            std::string_view text) override {
    text_bytes_ += text.size();
    grow(row == 0 ? rows_ : std::max<std::size_t>(rows_, row), column + 1);
    if (row == 0) {
      if (header_.size() <= column) header_.resize(column + 1);
      header_[column] = HeaderCell{type, std::string(text)};
      return;
    }
    if (columns_.size() <= column) columns_.resize(column + 1);
    std::vector<Cell>& cells = columns_[column];
    if (cells.capacity() == 0 && expected_rows_ > 0 &&
        reserved_cells_ + expected_rows_ <= max_cells_) {
      cells.reserve(expected_rows_);
      reserved_cells_ += expected_rows_;
    }
    if (cells.size() + 1 == row) {  // the usual case: the next row of this column
      cells.push_back(arena_.make(text));
      return;
    }
    if (cells.size() < row) cells.resize(row);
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
    for (auto& cells : columns_) cells.resize(rows_);
    std::vector<RowLabel> labels(rows_);
    std::iota(labels.begin(), labels.end(), RowLabel{0});
    return DataTable(name_columns(header_), std::move(columns_), std::move(labels));
  }

 private:
  // Makes the table at least `rows` data rows by `width` columns, within kMaxTableBytes
  // together with the text taken so far.
  void grow(std::size_t rows, std::size_t width) {
    if (rows <= rows_ && width <= width_) {
      if ((rows_ + 1) * width_ * sizeof(Cell) + text_bytes_ > kMaxTableBytes)
        too_large(rows_, width_);
      return;
    }
    rows = std::max(rows, rows_);
    width = std::max(width, width_);
    constexpr std::size_t max_cells = kMaxTableBytes / sizeof(Cell);
    if (rows + 1 > max_cells / width) too_large(rows, width);
    if ((rows + 1) * width * sizeof(Cell) + text_bytes_ > kMaxTableBytes) too_large(rows, width);
    rows_ = rows;
    width_ = width;
  }

  [[noreturn]] void too_large(std::size_t rows, std::size_t width) const {
    throw WorkbookError(fmt::format(
        "'{}': the sheet is too large to read ({} rows by {} columns, {} MiB of text; at most "
        "{} MiB in all)",
        path_, rows + 1, width, text_bytes_ >> 20, kMaxTableBytes >> 20));
  }

  std::string path_;
  std::size_t rows_ = 0;            // data rows so far (sheet rows after the header)
  std::size_t width_ = 0;           // columns so far
  std::size_t text_bytes_ = 0;      // the bytes of every text taken
  std::size_t expected_rows_ = 0;   // data rows the sheet says it has (a hint)
  std::size_t max_cells_ = 0;       // the most cells the hint may reserve room for
  std::size_t reserved_cells_ = 0;  // reserved so far
  std::vector<std::optional<HeaderCell>> header_;
  std::vector<std::vector<Cell>> columns_;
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
