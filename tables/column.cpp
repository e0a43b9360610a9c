/*
 * Implements Column's reads, writes and changes of form. In the sparse form, reads binary-search
 * entries_ by row and fall back to fill_. Writes keep entries_ ascending by row and turn the
 * column dense once entries exceed a quarter of its rows. normalize can also turn a long, mostly
 * missing dense column sparse. make_dense and make_sparse move the cells from one store to the
 * other and reset the other form's fields.
 */
#include "tables/column.h"

#include <algorithm>
#include <stdexcept>

namespace zorvik {
namespace {

// Comparator for lower_bound, where the value searched for is a bare row number.
bool entry_before(const Column::Entry& entry, std::size_t row) {
  return entry.row < row;
}

}  // namespace

Column Column::sparse(std::size_t size, std::vector<Entry> entries, Cell fill) {
  Column column;
  column.sparse_ = true;
  column.size_ = size;
  column.fill_ = std::move(fill);
  column.entries_ = std::move(entries);
  column.normalize();
  return column;
}

const Cell& Column::at(std::size_t row) const {
  if (row >= size()) throw std::out_of_range("row past the end of the column");
  return (*this)[row];
}

const Cell& Column::sparse_at(std::size_t row) const {
  // Finds the first entry whose row is at or after the given row, and checks it for an exact
  // match.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), row, entry_before);
  return it != entries_.end() && it->row == row ? it->cell : fill_;
}

void Column::set(std::size_t row, Cell cell) {
  if (row >= size()) throw std::out_of_range("row past the end of the column");
  if (!sparse_) {
    dense_[row] = std::move(cell);
    return;
  }
  auto it = std::lower_bound(entries_.begin(), entries_.end(), row, entry_before);
  if (it != entries_.end() && it->row == row) {
    it->cell = std::move(cell);
  } else if (cell != fill_) {
    entries_.insert(it, Entry{row, std::move(cell)});
    // For 1000 rows, the 251st entry turns the column dense, since 251 * 4 = 1004 > 1000.
    if (entries_.size() * kDenseShare > size_) make_dense();
  }
}

void Column::push_back(Cell cell) {
  if (!sparse_) {
    dense_.push_back(std::move(cell));
    return;
  }
  // The new row's index is size_ before it is incremented.
  if (cell != fill_) entries_.push_back(Entry{size_, std::move(cell)});
  ++size_;
  if (entries_.size() * kDenseShare > size_) make_dense();
}

void Column::append(const Column& other) {
  // Appending a column to itself works on a copy, since pushing into this column while iterating
  // it would change what is iterated.
  if (&other == this) {
    const Column copy = other;
    append(copy);
    return;
  }
  if (!sparse_ && !other.sparse_) {
    dense_.insert(dense_.end(), other.dense_.begin(), other.dense_.end());
    return;
  }
  // push_back may change the form partway through the loop, and normalize then settles the final
  // form.
  for (const Cell& cell : other) push_back(cell);
  normalize();
}

void Column::normalize() {
  if (!sparse_) {
    std::size_t held = 0;
    if (dense_.size() < kSparseMinRows) return;
    for (const Cell& cell : dense_) held += cell.has_value();
    // For 1000 rows, 249 held cells make the column sparse (996 < 1000), but 250 held cells keep
    // it dense.
    if (held * kDenseShare < dense_.size()) make_sparse();
    return;
  }
  // A sparse column turns dense when it is shorter than 256 rows or more than a quarter of its
  // rows are entries.
  if (size_ < kSparseMinRows || entries_.size() * kDenseShare > size_) make_dense();
}

void Column::make_dense() {
  // Every row starts as a copy of the fill, and then the entries are moved into their rows.
  std::vector<Cell> cells(size_, fill_);
  for (Entry& entry : entries_) cells[entry.row] = std::move(entry.cell);
  dense_ = std::move(cells);
  // Clearing the sparse fields leaves fill() missing and makes end() count no entries in the dense
  // form.
  entries_ = {};
  fill_.reset();
  size_ = 0;
  sparse_ = false;
}

void Column::make_sparse() {
  std::vector<Entry> entries;
  for (std::size_t row = 0; row < dense_.size(); ++row)
    if (dense_[row].has_value()) entries.push_back(Entry{row, std::move(dense_[row])});
  size_ = dense_.size();
  dense_ = {};
  entries_ = std::move(entries);
  fill_.reset();
  sparse_ = true;
}

Column Column::take(const std::vector<std::size_t>& rows,
                    const std::vector<std::ptrdiff_t>* position_of) const {
  if (!sparse_) {
    std::vector<Cell> cells;
    cells.reserve(rows.size());
    // dense_.at throws std::out_of_range for a row past the end.
    for (std::size_t row : rows) cells.push_back(dense_.at(row));
    return Column(std::move(cells));
  }
  std::vector<Entry> entries;
  if (position_of) {
    // Walks only the held entries, so the cost follows the cells held rather than the rows, and
    // rows that are not held read as the fill.
    for (const Entry& entry : entries_)
      if (std::ptrdiff_t at = (*position_of)[entry.row]; at >= 0)
        entries.push_back(Entry{static_cast<std::size_t>(at), entry.cell});
  } else {
    // Without position_of, each requested row is looked up by binary search, and only cells that
    // differ from the fill become entries.
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (const Cell& cell = at(rows[i]); cell != fill_) entries.push_back(Entry{i, cell});
  }
  // sparse() normalizes, so the result may come back dense.
  return sparse(rows.size(), std::move(entries), fill_);
}

bool operator==(const Column& a, const Column& b) {
  if (a.size() != b.size()) return false;
  // Two dense columns compare their vectors directly. Otherwise the columns are compared cell by
  // cell, so equal contents kept in different forms compare equal.
  if (!a.sparse_ && !b.sparse_) return a.dense_ == b.dense_;
  return std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace zorvik
