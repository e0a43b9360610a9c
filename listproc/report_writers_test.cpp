// The streamed report writers read back as the extracts they were given: whether the
// extracts are big enough to refer to the list's cells as shared texts or small enough to
// be written cell by cell.
#include "listproc/report_writers.h"

#include <gtest/gtest.h>

#include "base/fs.h"
#include "tables/read_sheet.h"

namespace zorvik::listproc {
namespace {

const Cell kMissing = std::nullopt;

// A list whose first rows repeat in every way that matters to the writers: key cells with
// outer blanks (trimmed in the key columns only), missing and empty key cells ("nan"),
// texts that need escaping; then `unique_rows` rows that repeat nothing.
DataTable list_with(std::size_t unique_rows) {
  DataTable table({"Фамилия", "Город", "Примечание"});
  table.add_row(0, {"Иванов", "Тверь", "a < b & \"c\""});
  table.add_row(1, {" Иванов ", "Тверь", kMissing});
  table.add_row(2, {kMissing, "Омск", "  с пробелами  "});
  table.add_row(3, {kMissing, "Омск", kMissing});
  table.add_row(4, {std::string(), "_x0041_", "строка\nвторая"});
  table.add_row(5, {std::string(), "_x0041_", "Иванов"});
  for (std::size_t i = 0; i < unique_rows; ++i) {
    const std::string n = std::to_string(i);
    table.add_row(static_cast<RowLabel>(6 + i), {"Ф" + n, "Г" + n, "П" + n});
  }
  return table;
}

// Rows of a sheet read back, or of a table: empty texts as missing cells, rows holding
// nothing (the separator rows) left out.
std::vector<std::vector<Cell>> filled_rows(const DataTable& table) {
  std::vector<std::vector<Cell>> rows;
  for (std::size_t r = 0; r < table.row_count(); ++r) {
    std::vector<Cell> row = table.row(r);
    bool any = false;
    for (Cell& cell : row) {
      if (cell && cell->empty()) cell.reset();
      any |= cell.has_value();
    }
    if (any) rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> column_names(const DataTable& table) {
  std::vector<std::string> names;
  for (const ColumnName& name : table.columns()) names.push_back(name.text());
  return names;
}

class ReportWritersTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  TempDir dir_;
};

TEST_P(ReportWritersTest, ManyColumnSheetsReadBackAsTheTables) {
  const DataTable list = list_with(GetParam());
  const std::vector<std::size_t> keys = {0, 1};
  const fs::path path = dir_.path() / path_from_utf8("Дубли.xlsx");
  write_many_column_duplicates(path, list, collect_many_column_extracts(list, keys)).commit();
  const std::vector<SheetTable> expected = collect_many_column_duplicates(list, keys);
  ASSERT_EQ(expected.size(), 2u);
  for (const SheetTable& sheet : expected) {
    SCOPED_TRACE(sheet.sheet);
    const DataTable back = read_sheet(path, SheetChoice::named(sheet.sheet));
    EXPECT_EQ(column_names(back), column_names(sheet.table));
    EXPECT_EQ(filled_rows(back), filled_rows(sheet.table));
  }
}

TEST_P(ReportWritersTest, PerColumnExtractsReadBackRowByRow) {
  const DataTable list = list_with(GetParam());
  const fs::path path = dir_.path() / path_from_utf8("Дубликаты.xlsx");
  const std::vector<RowExtract> extracts = collect_column_duplicates(list);
  write_streamed_extracts(path, list, extracts).commit();
  ASSERT_EQ(extracts.size(), 3u);
  for (const RowExtract& extract : extracts) {
    SCOPED_TRACE(extract.sheet);
    DataTable expected({ColumnName(extract.number_column), "Фамилия", "Город", "Примечание"});
    for (std::size_t r : extract.rows) {
      std::vector<Cell> row = {std::to_string(source_row_number(r))};
      for (const Cell& cell : list.row(r)) row.push_back(cell);
      expected.add_row(static_cast<RowLabel>(r), std::move(row));
    }
    const DataTable back = read_sheet(path, SheetChoice::named(extract.sheet));
    EXPECT_EQ(column_names(back), column_names(expected));
    EXPECT_EQ(filled_rows(back), filled_rows(expected));
  }
}

// No unique rows: the extracts repeat the list, and refer to its cells. Many: they are
// written cell by cell.
INSTANTIATE_TEST_SUITE_P(SharedAndInline, ReportWritersTest, ::testing::Values(0, 40));

}  // namespace
}  // namespace zorvik::listproc
