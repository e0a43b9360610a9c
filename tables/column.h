// Column: the cells of one table column, in row order.
//
// A column reads like a const std::vector<Cell>: size(), [i], at(i), iteration. It is
// kept in one of two forms, which nobody outside has to tell apart:
//
//   dense   one Cell per row, the usual form;
//   sparse  a fill cell that every row holds, except the rows listed with a cell of
//           their own (ascending by row).
//
// A sheet whose user typed one character far below or to the right of the list (XFD5000)
// gives a table of thousands of rows or columns that hold nothing; in the sparse form such
// a column costs memory in proportion to the cells it holds, not to its rows. normalize()
// picks the form: sparse only when the column is long and mostly fill, so small and full
// columns stay dense and fast.
//
// Writing through set(), push_back() or rewrite() keeps the form valid; a sparse column
// that fills up turns dense by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "tables/cell.h"

namespace zorvik {

class Column {
 public:
  // A cell of its own in a sparse column.
  struct Entry {
    std::size_t row;
    Cell cell;
  };

  Column() = default;
  Column(std::vector<Cell> cells) : dense_(std::move(cells)) {}  // NOLINT: a vector is a column
  Column(std::initializer_list<Cell> cells) : dense_(cells) {}
  // `size` rows holding `fill`, except those of `entries` (rows ascending, each below
  // `size`, none twice). The form is then chosen by normalize().
  static Column sparse(std::size_t size, std::vector<Entry> entries, Cell fill = Cell());

  std::size_t size() const { return sparse_ ? size_ : dense_.size(); }
  bool empty() const { return size() == 0; }
  const Cell& operator[](std::size_t row) const {
    if (!sparse_) [[likely]]
      return dense_[row];
    return sparse_at(row);
  }
  // Throws std::out_of_range past the end.
  const Cell& at(std::size_t row) const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Cell;
    using difference_type = std::ptrdiff_t;
    using pointer = const Cell*;
    using reference = const Cell&;

    const_iterator() = default;
    const Cell& operator*() const {
      if (!column_->sparse_) [[likely]]
        return column_->dense_[row_];
      return entry_ < column_->entries_.size() && column_->entries_[entry_].row == row_
                 ? column_->entries_[entry_].cell
                 : column_->fill_;
    }
    const Cell* operator->() const { return &**this; }
    const_iterator& operator++() {
      if (column_->sparse_ && entry_ < column_->entries_.size() &&
          column_->entries_[entry_].row == row_)
        ++entry_;
      ++row_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.row_ == b.row_;
    }

   private:
    friend class Column;
    const_iterator(const Column* column, std::size_t row, std::size_t entry)
        : column_(column), row_(row), entry_(entry) {}
    const Column* column_ = nullptr;
    std::size_t row_ = 0;
    std::size_t entry_ = 0;  // the first entry at or after row_ (sparse form)
  };
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, size(), entries_.size()}; }

  // --- Writing ---
  void set(std::size_t row, Cell cell);  // std::out_of_range past the end
  void push_back(Cell cell);
  void append(const Column& other);
  // Calls `f(cell)` on every cell to change it in place. In the sparse form `f` sees the
  // fill once for all the rows that hold it, so `f` must treat equal cells alike (keep no
  // count of the rows it saw).
  template <typename F>
  void rewrite(F&& f) {
    if (!sparse_) {
      for (Cell& cell : dense_) f(cell);
      return;
    }
    f(fill_);
    for (Entry& entry : entries_) f(entry.cell);
  }

  // --- Form ---
  bool is_sparse() const { return sparse_; }
  // Chooses the form for the cells held now (see the file comment).
  void normalize();
  // The fill of the sparse form (missing in the dense one) and the rows that hold other
  // cells: for passes that only need the rows that differ. Entries may hold the fill too.
  const Cell& fill() const { return fill_; }
  const std::vector<Entry>& entries() const { return entries_; }

  // The rows at the given positions, in the given order. `position_of`, when given, maps
  // each row of this column to its position in `rows` (or -1): it lets a sparse column
  // skip the rows it does not hold, and requires `rows` ascending.
  Column take(const std::vector<std::size_t>& rows,
              const std::vector<std::ptrdiff_t>* position_of = nullptr) const;
  // One Cell per row.
  std::vector<Cell> to_vector() const { return std::vector<Cell>(begin(), end()); }
  // The bytes the column's cells take (their texts not counted).
  std::size_t bytes() const {
    return sparse_ ? entries_.capacity() * sizeof(Entry) : dense_.capacity() * sizeof(Cell);
  }

  friend bool operator==(const Column& a, const Column& b);

  // A sparse column turns dense once it holds more than one entry in kDenseShare rows,
  // and only columns of at least kSparseMinRows rows are kept sparse.
  static constexpr std::size_t kDenseShare = 4;
  static constexpr std::size_t kSparseMinRows = 256;

 private:
  const Cell& sparse_at(std::size_t row) const;
  void make_dense();
  void make_sparse();

  std::vector<Cell> dense_;
  bool sparse_ = false;
  std::size_t size_ = 0;  // rows, sparse form
  Cell fill_;
  std::vector<Entry> entries_;
};

}  // namespace zorvik
