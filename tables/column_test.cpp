/*
 * Tests that a Column reads the same whether it is held dense or sparse. scattered() builds a long
 * column with only five present cells, and sparse_of() turns those cells into entries for
 * Column::sparse. Each test compares the two forms by cell, by equality and by bytes. It also
 * checks when the sparse factory, normalize() and writes choose or switch the form, and that each
 * listed DataTable operation gives equal tables from dense and from sparse columns.
 */
#include "tables/column.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tables/data_table.h"

namespace zorvik {
namespace {

// Long enough that five present cells leave the column almost all missing. The byte comparison
// below relies on this: the sparse form must cost under a twentieth of the dense one.
constexpr std::size_t kRows = 1000;

// Values at a few rows of a long column, the rest missing: the shape a stray far cell
// gives. The same cells come as a dense column and as a sparse one.
std::vector<Cell> scattered(std::size_t salt) {
  // Every cell starts missing; only the rows listed below get a value.
  std::vector<Cell> cells(kRows);
  // Rows 0 and kRows - 1 cover both ends, and salt shifts the inner rows so each column differs.
  // For example, salt 3 fills rows 0, 3, 20, 403 and 999. With salt 0, salt % 7 is also row 0,
  // which is simply written twice.
  for (std::size_t r : {std::size_t{0}, salt % 7, 17 + salt, 400 + salt, kRows - 1})
    cells[r] = r == 400 + salt ? Cell(std::string(40, 'z')) : Cell(std::to_string(r % 3));
  return cells;
}

// Collects the present cells as (row, cell) entries in ascending row order and leaves the choice
// of form to Column::sparse.
Column sparse_of(const std::vector<Cell>& cells) {
  std::vector<Column::Entry> entries;
  for (std::size_t r = 0; r < cells.size(); ++r)
    if (cells[r]) entries.push_back({r, cells[r]});
  return Column::sparse(cells.size(), std::move(entries));
}

TEST(ColumnTest, FormsReadAlikeAndChooseThemselves) {
  const std::vector<Cell> cells = scattered(3);
  const Column dense(cells), sparse = sparse_of(cells);
  EXPECT_FALSE(dense.is_sparse());
  EXPECT_TRUE(sparse.is_sparse());
  EXPECT_EQ(sparse.size(), kRows);
  // Equality compares cells, not the storage form.
  EXPECT_EQ(sparse, dense);
  EXPECT_EQ(sparse.to_vector(), cells);
  for (std::size_t r = 0; r < kRows; ++r) ASSERT_EQ(sparse[r], cells[r]) << r;
  // at() checks bounds in the sparse form too; kRows is one past the last row.
  EXPECT_THROW((void)sparse.at(kRows), std::out_of_range);
  EXPECT_LT(sparse.bytes() * 20, dense.bytes());

  // Short or full columns stay dense; a long dense column of few values turns sparse.
  EXPECT_FALSE(sparse_of(std::vector<Cell>(10)).is_sparse());
  // A full column has an entry for every row, so sparse_of returns a dense column.
  std::vector<Cell> full(kRows, Cell("a"));
  EXPECT_FALSE(sparse_of(full).is_sparse());
  // A column built from a vector stays dense until normalize() chooses the form again.
  Column normalized(cells);
  normalized.normalize();
  EXPECT_TRUE(normalized.is_sparse());
  EXPECT_EQ(normalized, dense);
}

TEST(ColumnTest, WritesKeepTheCellsAndFillingUpTurnsDense) {
  const std::vector<Cell> cells = scattered(5);
  // Salt 5 fills rows 0, 5, 22, 405 and 999. Row 3 is missing, so set(3, ...) adds an entry, and
  // set(0, nullopt) clears a present one.
  Column sparse = sparse_of(cells);
  std::vector<Cell> expected = cells;
  sparse.set(3, "new");
  expected[3] = "new";
  sparse.set(0, std::nullopt);
  expected[0] = std::nullopt;
  // The column grows to kRows + 1 rows and stays sparse.
  sparse.push_back("end");
  expected.push_back("end");
  EXPECT_TRUE(sparse.is_sparse());
  EXPECT_EQ(sparse.to_vector(), expected);
  // Writing half the rows, row 405 among them, gives so many entries that the column turns dense
  // by itself.
  for (std::size_t r = 0; r < kRows / 2; ++r) {
    sparse.set(r, "v");
    expected[r] = "v";
  }
  EXPECT_FALSE(sparse.is_sparse());
  EXPECT_EQ(sparse.to_vector(), expected);
}

// Every operation gives the same table whichever form its columns are in.
TEST(ColumnTest, TableOperationsAgreeOnBothForms) {
  const std::vector<ColumnName> names = {"a", "b", "c"};
  std::vector<Column> dense_columns, sparse_columns;
  for (std::size_t c = 0; c < names.size(); ++c) {
    dense_columns.emplace_back(scattered(c));
    sparse_columns.push_back(sparse_of(scattered(c)));
  }
  // Labels equal row numbers, so comparing labels after an operation shows which rows were kept.
  std::vector<RowLabel> labels(kRows);
  for (std::size_t r = 0; r < kRows; ++r) labels[r] = static_cast<RowLabel>(r);
  const DataTable dense(names, dense_columns, labels), sparse(names, sparse_columns, labels);
  // Guards that the sparse table really holds sparse columns; otherwise every comparison below
  // would pit dense against dense.
  ASSERT_TRUE(sparse.column_at(0).is_sparse());

  using Operation = std::function<void(DataTable&)>;
  const std::pair<const char*, Operation> operations[] = {
      {"drop_empty_rows", [](DataTable& t) { t.drop_empty_rows(); }},
      {"fill_missing", [](DataTable& t) { t.fill_missing(" "); }},
      {"fill then drop",
       [](DataTable& t) {
         t.fill_missing({"b"}, "-");
         t.drop_empty_rows();
       }},
      {"map_cells", [](DataTable& t) { t.map_cells([](const Cell& x) { return x ? x : "m"; }); }},
      {"cells_to_text", [](DataTable& t) { t.cells_to_text("c"); }},
      {"filter", [](DataTable& t) { t = t.filter([](std::size_t r) { return r % 3 != 1; }); }},
      {"take_rows out of order",
       [](DataTable& t) {
         // Row 403 holds nothing in any of the three columns. Descending order and the repeated 17
         // keep take_rows off its ascending-rows path.
         t = t.take_rows({999, 0, 17, 17, 403});
       }},
      {"sort_by", [](DataTable& t) { t.sort_by("a"); }},
      {"select_equal", [](DataTable& t) { t = t.select_equal("b", "1"); }},
      {"append", [](DataTable& t) { t.append(t); }},
      {"set_cell", [](DataTable& t) { t.set_cell(500, 1, "x"); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    // Each operation starts from fresh copies, so no operation sees another's result.
    DataTable from_dense = dense, from_sparse = sparse;
    operation(from_dense);
    operation(from_sparse);
    ASSERT_EQ(from_sparse.row_count(), from_dense.row_count());
    EXPECT_EQ(from_sparse.labels(), from_dense.labels());
    EXPECT_EQ(from_sparse.to_lists(), from_dense.to_lists());
    EXPECT_EQ(from_sparse, from_dense);
  }
  EXPECT_EQ(sparse.duplicated({"a", "b"}), dense.duplicated({"a", "b"}));
  EXPECT_EQ(sparse.unique("c"), dense.unique("c"));
  // Row 400 holds the 40-character text in column "a".
  EXPECT_EQ(sparse.record(400), dense.record(400));
}

}  // namespace
}  // namespace zorvik
