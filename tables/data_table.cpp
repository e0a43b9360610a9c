/*
 * Implements DataTable as parallel vectors: names_, one Column per name, and labels_ with one
 * label per row. Every column must hold labels_.size() cells and names must be distinct; the
 * constructor and the methods that add rows or columns check this before changing anything. Row
 * selection goes through take_rows, which filter, select_equal, group_by, sort_by and
 * drop_empty_rows all use, and which hands sparse columns an output-position map when the rows
 * ascend. CellPattern wraps one compiled ICU regular expression with a single reusable matcher.
 */
#include "tables/data_table.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace zorvik {
namespace {

// The default argument captures the caller's location, so the error names the place that found the
// bad shape.
[[noreturn]] void bad_table(const std::string& message,
                            std::source_location where = std::source_location::current()) {
  throw Error("BadTable", message, where);
}

// Hash of a combination of cells; missing hashes apart from every text.
struct CellsHash {
  // The multiply makes the position of each cell count, so the same cells in another order usually
  // hash differently.
  std::size_t operator()(const std::vector<const Cell*>& key) const {
    std::size_t h = 0;
    for (const Cell* c : key)
      h = h * 1000003u ^
          (*c ? std::hash<std::string_view>()(**c) : std::size_t{0x9e3779b97f4a7c15u});
    return h;
  }
};
// Compares the pointed-to cells pair by pair. Both keys must be the same length, which holds in
// duplicated() because every key has one pointer per key column.
struct CellsEqual {
  bool operator()(const std::vector<const Cell*>& a, const std::vector<const Cell*>& b) const {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (*a[i] != *b[i]) return false;
    return true;
  }
};

}  // namespace

ColumnNotFound::ColumnNotFound(ColumnName column, std::source_location where)
    : Error("ColumnNotFound", fmt::format("no column '{}'", column.text()), where),
      column_(std::move(column)) {}

DuplicateColumn::DuplicateColumn(ColumnName column, std::source_location where)
    : Error("DuplicateColumn", fmt::format("a column '{}' already exists", column.text()), where),
      column_(std::move(column)) {}

// No columns and no labels give named columns of zero rows.
DataTable::DataTable(std::vector<ColumnName> columns) : DataTable(std::move(columns), {}, {}) {}

DataTable::DataTable(std::vector<ColumnName> columns, std::vector<Column> cells,
                     std::vector<RowLabel> labels)
    : names_(std::move(columns)), cells_(std::move(cells)), labels_(std::move(labels)) {
  // With no columns passed, each name gets a sparse column with no entries and as many rows as
  // labels_. For example, three names and five labels give three five-row columns.
  if (cells_.empty()) cells_.resize(names_.size(), Column::sparse(labels_.size(), {}));
  // This can only fail when columns were passed, since the fill-in above always matches the name
  // count.
  if (cells_.size() != names_.size())
    bad_table(fmt::format("{} column names for {} columns", names_.size(), cells_.size()));
  for (const auto& column : cells_) check_column_size(column);
  std::unordered_set<ColumnName, ColumnNameHash> seen;
  // Duplicate names are checked after the shape checks and throw DuplicateColumn.
  for (const ColumnName& name : names_)
    if (!seen.insert(name).second) throw DuplicateColumn(name);
}

void DataTable::check_column_size(const Column& cells) const {
  if (cells.size() != labels_.size())
    bad_table(
        fmt::format("a column of {} cells for a table of {} rows", cells.size(), labels_.size()));
}

std::optional<std::size_t> DataTable::find_column(const ColumnName& name) const {
  // A linear search; names are distinct, so the first match is the only one.
  auto it = std::find(names_.begin(), names_.end(), name);
  if (it == names_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - names_.begin());
}

std::size_t DataTable::column_index(const ColumnName& name) const {
  auto index = find_column(name);
  if (!index) throw ColumnNotFound(name);
  return *index;
}

const Column& DataTable::column(const ColumnName& name) const {
  return cells_[column_index(name)];
}

std::vector<Cell> DataTable::row(std::size_t row) const {
  if (row >= labels_.size()) throw std::out_of_range("row past the end of the table");
  std::vector<Cell> out;
  out.reserve(cells_.size());
  for (const auto& column : cells_) out.push_back(column[row]);
  return out;
}

void DataTable::add_row(RowLabel label, std::vector<Cell> cells) {
  // The size is checked before anything is pushed, so a bad row leaves the table unchanged.
  if (cells.size() != names_.size())
    bad_table(
        fmt::format("a row of {} cells for a table of {} columns", cells.size(), names_.size()));
  for (std::size_t c = 0; c < cells.size(); ++c) cells_[c].push_back(std::move(cells[c]));
  labels_.push_back(label);
}

void DataTable::insert_column(std::size_t position, ColumnName name, Column cells) {
  // A position equal to the column count appends. All three checks run before the insert, so a
  // failure changes nothing.
  if (position > names_.size()) bad_table("column position past the end of the table");
  if (has_column(name)) throw DuplicateColumn(std::move(name));
  check_column_size(cells);
  names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(position), std::move(name));
  cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(position), std::move(cells));
}

void DataTable::set_column(const ColumnName& name, Column cells) {
  // Replaces the column of that name in place, or appends it as the new last column. The size is
  // checked first, so a wrong-sized column changes nothing.
  check_column_size(cells);
  if (auto index = find_column(name)) {
    cells_[*index] = std::move(cells);
  } else {
    names_.push_back(name);
    cells_.push_back(std::move(cells));
  }
}

void DataTable::remove_column(const ColumnName& name) {
  std::size_t index = column_index(name);
  names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(index));
  cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(index));
}

void DataTable::rename_column(const ColumnName& from, ColumnName to) {
  // from must exist even when it equals to. Renaming a column to its own name is then a no-op
  // rather than a DuplicateColumn.
  std::size_t index = column_index(from);
  if (from == to) return;
  if (has_column(to)) throw DuplicateColumn(std::move(to));
  names_[index] = std::move(to);
}

void DataTable::names_to_text() {
  // All text forms are checked for collisions before any name changes, so a throw leaves the names
  // as they were.
  std::unordered_set<std::string> seen;
  for (const ColumnName& name : names_)
    if (!seen.insert(name.text()).second) throw DuplicateColumn(name.as_text());
  for (ColumnName& name : names_) name = name.as_text();
}

void DataTable::append(const DataTable& other) {
  // When other is this table, a copy is appended instead, so no column is read from while it
  // grows; t.append(t) doubles the rows.
  if (&other == this) {
    const DataTable copy = other;
    append(copy);
    return;
  }
  // Names must match in content and in order.
  if (other.names_ != names_) bad_table("appending a table with other columns");
  for (std::size_t c = 0; c < cells_.size(); ++c) cells_[c].append(other.cells_[c]);
  labels_.insert(labels_.end(), other.labels_.begin(), other.labels_.end());
}

DataTable DataTable::concat(const std::vector<DataTable>& tables) {
  // No tables give an empty default table.
  if (tables.empty()) return {};
  DataTable out = tables.front();
  for (std::size_t i = 1; i < tables.size(); ++i) out.append(tables[i]);
  return out;
}

void DataTable::drop_empty_rows() {
  // Column by column, so that a long column of missing cells costs only its entries.
  std::vector<char> held(labels_.size(), 0);
  for (const Column& column : cells_) {
    if (column.is_sparse()) {
      // A fill() holding a value marks every row held and ends the scan, since no row can then be
      // dropped.
      if (column.fill().has_value()) {
        std::fill(held.begin(), held.end(), 1);
        break;
      }
      // Only entries holding a value count; an entry with a missing cell does not hold its row.
      for (const Column::Entry& entry : column.entries())
        if (entry.cell.has_value()) held[entry.row] = 1;
    } else {
      for (std::size_t r = 0; r < held.size(); ++r) held[r] |= column[r].has_value();
    }
  }
  std::vector<std::size_t> keep;
  keep.reserve(labels_.size());
  for (std::size_t r = 0; r < held.size(); ++r)
    if (held[r]) keep.push_back(r);
  // The table is rebuilt only when at least one row is dropped.
  if (keep.size() != labels_.size()) *this = take_rows(keep);
}

DataTable DataTable::take_rows(const std::vector<std::size_t>& rows) const {
  // A sparse column goes through its own entries when the rows ascend.
  std::vector<std::ptrdiff_t> position_of;
  const bool any_sparse =
      std::any_of(cells_.begin(), cells_.end(), [](const Column& c) { return c.is_sparse(); });
  // The map is built only when some column is sparse and the rows strictly ascend (sorted, no
  // equal neighbours). For example, rows {2, 5} of six give position_of {-1, -1, 0, -1, -1, 1}.
  // Lists such as {999, 0, 17, 17} pass nullptr to Column::take instead.
  if (any_sparse && std::is_sorted(rows.begin(), rows.end()) &&
      std::adjacent_find(rows.begin(), rows.end()) == rows.end()) {
    position_of.assign(labels_.size(), -1);
    // at() throws std::out_of_range for a row past the end.
    for (std::size_t i = 0; i < rows.size(); ++i)
      position_of.at(rows[i]) = static_cast<std::ptrdiff_t>(i);
  }
  DataTable out;
  out.names_ = names_;
  out.cells_.reserve(cells_.size());
  for (const Column& column : cells_)
    out.cells_.push_back(column.take(rows, position_of.empty() ? nullptr : &position_of));
  out.labels_.reserve(rows.size());
  // Labels follow the row list, so a repeated row repeats its label. at() rejects rows past the
  // end here too.
  for (std::size_t r : rows) out.labels_.push_back(labels_.at(r));
  return out;
}

DataTable DataTable::filter(const std::function<bool(std::size_t)>& keep) const {
  std::vector<std::size_t> rows;
  // Indices are collected in ascending order, so the result keeps table order and sparse columns
  // get the ascending path.
  for (std::size_t r = 0; r < labels_.size(); ++r)
    if (keep(r)) rows.push_back(r);
  return take_rows(rows);
}

DataTable DataTable::select_equal(const ColumnName& column, std::string_view value) const {
  const auto& cells = cells_[column_index(column)];
  // A missing cell never equals value, not even the empty text.
  return filter([&](std::size_t r) { return cells[r] && *cells[r] == value; });
}

void DataTable::fill_missing(const std::string& text) {
  // Only missing cells change; the empty text counts as present.
  const Cell fill(text);
  for (auto& column : cells_)
    column.rewrite([&](Cell& cell) {
      if (!cell) cell = fill;
    });
}

void DataTable::fill_missing(const std::vector<ColumnName>& columns, const std::string& text) {
  const Cell fill(text);
  // An unknown name throws ColumnNotFound after the columns listed before it are already filled.
  for (const ColumnName& name : columns)
    cells_[column_index(name)].rewrite([&](Cell& cell) {
      if (!cell) cell = fill;
    });
}

void DataTable::map_cells(const CellFunction& f) {
  for (auto& column : cells_) column.rewrite([&](Cell& cell) { cell = f(cell); });
}

void DataTable::map_column(const ColumnName& column, const CellFunction& f) {
  cells_[column_index(column)].rewrite([&](Cell& cell) { cell = f(cell); });
}

void DataTable::map_columns(const std::vector<ColumnName>& columns, const CellFunction& f) {
  // As with fill_missing, columns listed before an unknown name are already mapped when
  // ColumnNotFound is thrown.
  for (const ColumnName& name : columns) map_column(name, f);
}

void DataTable::cells_to_text(const ColumnName& column) {
  cells_[column_index(column)].rewrite([](Cell& cell) {
    // Missing cells become the text "nan"; present cells are left alone.
    if (!cell) cell = "nan";
  });
}

// Values come in first-seen order, and missing appears once at its first position. For example, x,
// missing, x, y, missing give x, missing, y.
std::vector<Cell> DataTable::unique(const ColumnName& column) const {
  std::vector<Cell> out;
  std::unordered_set<std::string_view> seen;
  bool seen_missing = false;
  for (const Cell& cell : cells_[column_index(column)]) {
    if (!cell) {
      if (!seen_missing) out.push_back(std::nullopt);
      seen_missing = true;
    } else if (seen.insert(*cell).second) {
      out.push_back(cell);
    }
  }
  return out;
}

// Marks every row whose key combination occurs more than once, first occurrence included; missing
// equals missing. For example, keys x, y, x give true, false, true.
std::vector<bool> DataTable::duplicated(const std::vector<ColumnName>& columns) const {
  std::vector<const Column*> keys;
  for (const ColumnName& name : columns) keys.push_back(&cells_[column_index(name)]);
  std::unordered_map<std::vector<const Cell*>, std::size_t, CellsHash, CellsEqual> counts;
  std::vector<std::vector<const Cell*>> row_keys(labels_.size());
  for (std::size_t r = 0; r < labels_.size(); ++r) {
    for (const auto* column : keys) row_keys[r].push_back(&(*column)[r]);
    // All rows are counted before any is marked, so the first occurrence of a repeated key is
    // marked too.
    ++counts[row_keys[r]];
  }
  std::vector<bool> out(labels_.size());
  for (std::size_t r = 0; r < labels_.size(); ++r) out[r] = counts[row_keys[r]] > 1;
  return out;
}

std::vector<std::pair<std::string, DataTable>> DataTable::group_by(const ColumnName& column) const {
  const auto& cells = cells_[column_index(column)];
  std::map<std::string_view, std::vector<std::size_t>> groups;  // byte order = code point order
  for (std::size_t r = 0; r < labels_.size(); ++r)
    if (cells[r]) groups[*cells[r]].push_back(r);
  std::vector<std::pair<std::string, DataTable>> out;
  out.reserve(groups.size());
  // Groups come in ascending byte order of their value, and each group's rows ascend.
  for (const auto& [value, rows] : groups) out.emplace_back(std::string(value), take_rows(rows));
  return out;
}

void DataTable::sort_by(const ColumnName& column) {
  const auto& cells = cells_[column_index(column)];
  std::vector<std::size_t> order(labels_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // UTF-8 byte order is code point order; missing sorts after every text.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // Two missing cells compare as equal, so stable_sort keeps their original order, as it does
    // for equal texts.
    if (!cells[b]) return cells[a].has_value();
    if (!cells[a]) return false;
    return *cells[a] < *cells[b];
  });
  *this = take_rows(order);
}

RowRecord DataTable::record(std::size_t row) const {
  RowRecord out;
  out.reserve(names_.size());
  // Each pair uses the column name's text form; at() bounds-checks the row.
  for (std::size_t c = 0; c < names_.size(); ++c)
    out.emplace_back(names_[c].text(), cells_[c].at(row));
  return out;
}

std::vector<RowRecord> DataTable::to_records() const {
  std::vector<RowRecord> out;
  out.reserve(labels_.size());
  for (std::size_t r = 0; r < labels_.size(); ++r) out.push_back(record(r));
  return out;
}

std::vector<std::pair<ColumnName, std::vector<Cell>>> DataTable::to_lists() const {
  std::vector<std::pair<ColumnName, std::vector<Cell>>> out;
  out.reserve(names_.size());
  for (std::size_t c = 0; c < names_.size(); ++c)
    out.emplace_back(names_[c], cells_[c].to_vector());
  return out;
}

std::size_t DataTable::cell_bytes() const {
  std::size_t bytes = 0;
  for (const Column& column : cells_) bytes += column.bytes();
  return bytes;
}

DataTable transpose_name_value(const DataTable& sheet) {
  // Only the first two columns are read; any further columns are ignored.
  if (sheet.column_count() < 2) bad_table("a name/value sheet needs two columns");
  const auto& names = sheet.column_at(0);
  const auto& values = sheet.column_at(1);
  std::vector<ColumnName> columns;
  std::vector<Column> cells;
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t r = 0; r < sheet.row_count(); ++r) {
    if (!names[r]) continue;
    // A repeated name keeps its first column position and takes the last value. For example, rows
    // (a, 1), (b, 2), (a, 3) give columns a and b holding 3 and 2. Rows with a missing name are
    // skipped.
    auto [it, fresh] = position.emplace(*names[r], columns.size());
    if (fresh) {
      columns.emplace_back(*names[r]);
      cells.push_back({values[r]});
    } else {
      cells[it->second].set(0, values[r]);
    }
  }
  // The result always has exactly one row, labelled 0.
  return DataTable(std::move(columns), std::move(cells), {0});
}

// --- Patterns ---

struct CellPattern::Impl {
  // Compiled once in the constructor and owned here.
  std::unique_ptr<icu::RegexPattern> pattern;
  // Created from pattern and reused by every found_in call.
  std::unique_ptr<icu::RegexMatcher> matcher;
};

CellPattern::CellPattern(std::string_view pattern) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  impl_->pattern.reset(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                     pattern.data(), static_cast<int32_t>(pattern.size()))),
                                 0, where, status));
  // The matcher is created only if compiling succeeded. A failure at either step throws
  // BadPattern.
  if (U_SUCCESS(status)) impl_->matcher.reset(impl_->pattern->matcher(status));
  if (U_FAILURE(status))
    throw Error("BadPattern",
                fmt::format("invalid regular expression '{}': {}", pattern, u_errorName(status)));
}

CellPattern::~CellPattern() = default;
CellPattern::CellPattern(CellPattern&&) noexcept = default;
CellPattern& CellPattern::operator=(CellPattern&&) noexcept = default;

// Searches for the pattern anywhere in text, not as a whole match. Calls on one CellPattern share
// its single matcher, so they must not overlap.
bool CellPattern::found_in(std::string_view text) const {
  icu::UnicodeString subject = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  impl_->matcher->reset(subject);
  UErrorCode status = U_ZERO_ERROR;
  bool found = impl_->matcher->find(0, status);
  impl_->matcher->reset(icu::UnicodeString());
  // An ICU error during the search counts as not found.
  return U_SUCCESS(status) && found;
}

// Compiles the pattern on every call and throws BadPattern when it does not compile; repeated
// searches can reuse one CellPattern instead.
bool contains(const Cell& cell, std::string_view pattern) {
  return CellPattern(pattern).found_in(cell);
}

}  // namespace zorvik
