/*
 * Checks read_sheet and name_columns against small workbooks that TestWorkbook builds in a
 * temporary directory, and against the sample workbooks under the samples directory. The helpers
 * s, n and row build sheet XML from cell references, so each test gives its sheet as the rows it
 * holds. ReadSheetTest::read writes that XML as the first sheet of a fresh book.xlsx and reads it
 * back. The tests cover header naming, table shape and row labels, column ranges, merged cells,
 * far-off references, memory bounds on big sheets, sheet choice and the kinds of error.
 */
#include "tables/read_sheet.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/fs.h"
#include "office/xlsx/test_workbook.h"

namespace zorvik {
namespace {

using testing::TestWorkbook;

// Reduces names to their text so expectations can be plain string lists; the kind of each name
// (text, number, date, truth value) is lost here and is checked separately where it matters.
std::vector<std::string> texts(const std::vector<ColumnName>& names) {
  std::vector<std::string> out;
  for (const ColumnName& name : names) out.push_back(name.text());
  return out;
}

// An inline-string cell.
std::string s(const std::string& ref, const std::string& text) {
  // The text is escaped for XML and marked xml:space="preserve", so leading and trailing spaces,
  // as in the " " and " Дата " cases, reach the reader unchanged.
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
         TestWorkbook::escape(text) + "</t></is></c>";
}
// `style` picks one of the number formats set in read: 0 picks format 0, and 1 picks format 14,
// under which the tests expect a date text.
std::string n(const std::string& ref, const std::string& number, int style = 0) {
  return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"><v>" + number + "</v></c>";
}
// Rows carry an explicit r, so skipped row numbers leave gaps that the reader must fill with
// all-missing rows.
std::string row(int r, const std::string& cells) {
  return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}

class ReadSheetTest : public ::testing::Test {
 protected:
  // Every call overwrites book.xlsx in the same TempDir, so one test may read several sheets in
  // turn; only the first worksheet is read, and `columns` is passed straight through.
  DataTable read(const std::string& sheet_data, std::optional<std::string_view> columns = {}) {
    TestWorkbook book;
    book.number_formats({0, 14}).sheet("Лист1", sheet_data);
    fs::path path = dir_.path() / "book.xlsx";
    book.write(path);
    return read_sheet(path, SheetChoice::first_worksheet(), columns);
  }
  TempDir dir_;
};

// Exercises name_columns on its own: the header cells are given directly as typed values or none,
// with no workbook involved.
TEST(NameColumns, HeaderRules) {
  using T = xlsx::ValueType;
  auto text = [](const char* t) { return std::optional<HeaderCell>(HeaderCell{T::Text, t}); };
  const std::optional<HeaderCell> none;
  struct Case {
    std::vector<std::optional<HeaderCell>> header;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{text("ФИО"), none, text("ФИО")}, {"ФИО", "Unnamed: 1", "ФИО.1"}},
      {{text("ФИО"), text("ФИО"), text("ФИО")}, {"ФИО", "ФИО.1", "ФИО.2"}},
      // A suffixed name that a header cell carries itself is skipped.
      {{text("ФИО"), text("ФИО"), text("ФИО.1")}, {"ФИО", "ФИО.2", "ФИО.1"}},
      // Columns with a header are named first: the literal "Unnamed: 1" keeps its name.
      {{text("Unnamed: 1"), none}, {"Unnamed: 1", "Unnamed: 1.1"}},
      {{none, none}, {"Unnamed: 0", "Unnamed: 1"}},
      {{text(" Дата "), text("дата")}, {" Дата ", "дата"}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(name_columns(c.header)), c.names);

  // Non-text headers keep their kind; a repeated one becomes a text name with a suffix.
  auto names =
      name_columns({HeaderCell{T::Number, "5"}, text("5"), HeaderCell{T::Number, "5"},
                    HeaderCell{T::Date, "2024-01-05 00:00:00"}, HeaderCell{T::Boolean, "True"}});
  // The text "5" and the first number 5 share their text yet are different names, so neither takes
  // a suffix; the second number collides with the first and becomes the text name "5.1".
  EXPECT_EQ(texts(names),
            (std::vector<std::string>{"5", "5", "5.1", "2024-01-05 00:00:00", "True"}));
  EXPECT_EQ(names[0].kind(), ColumnName::Kind::Number);
  EXPECT_TRUE(names[1].is_text());
  EXPECT_NE(names[0], names[1]);
  EXPECT_TRUE(names[2].is_text());
  EXPECT_EQ(names[3].kind(), ColumnName::Kind::Date);
  EXPECT_EQ(names[4].kind(), ColumnName::Kind::Boolean);
}

// Width stops at C because D3 and Z12 hold no value; height runs to sheet row 10, the last with a
// value, so sheet rows 2..10 give nine data rows labelled 0..8.
TEST_F(ReadSheetTest, TableShapeLabelsAndCells) {
  DataTable t = read(row(1, s("A1", "ФИО") + s("B1", "Дата") + n("C1", "2024")) +
                     row(2, s("A2", "Иванов") + n("B2", "45296", 1) + n("C2", "12345678901")) +
                     row(3, s("A3", " ") + s("B3", "05.01.2024") + "<c r=\"D3\" s=\"1\"/>") +
                     row(10, s("A10", "Петров") + n("C10", "0.1")) +
                     row(12, "<c r=\"A12\" s=\"1\"/><c r=\"Z12\" t=\"s\"/>"));
  EXPECT_EQ(texts(t.columns()), (std::vector<std::string>{"ФИО", "Дата", "2024"}));
  // Rows 4–9 are present and all-missing; the style-only row 12 and cell D3 extend nothing.
  ASSERT_EQ(t.row_count(), 9u);
  // Sheet row 10 is the ninth data row, index 8, and its label equals its index because labels
  // count every sheet row after the header.
  EXPECT_EQ(t.label(8), 8);
  EXPECT_EQ(t.cell(8, 0), "Петров");
  // Index 4 is sheet row 6, a gap row: it is present, with one missing cell per column.
  EXPECT_EQ(t.row(4), (std::vector<Cell>{std::nullopt, std::nullopt, std::nullopt}));
  // 45296 under style 1 reads as a date text, while the typed text "05.01.2024" stays as typed and
  // the lone space is not trimmed to missing.
  EXPECT_EQ(t.cell(0, 1), "2024-01-05 00:00:00");
  EXPECT_EQ(t.cell(1, 1), "05.01.2024");
  EXPECT_EQ(t.cell(1, 0), " ");
  // The eleven-digit number comes back as its plain digits, not in exponent form.
  EXPECT_EQ(t.cell(0, 2), "12345678901");
  EXPECT_EQ(t.cell(8, 2), "0.1");
  // C3 is absent, so the cell is missing rather than empty text.
  EXPECT_EQ(t.cell(1, 2), std::nullopt);
  // A number header is not the text of its digits.
  EXPECT_FALSE(t.find_column("2024"));
  EXPECT_TRUE(t.find_column(ColumnName::of_value(ColumnName::Kind::Number, "2024")));
}

// Sheet row 1 is absent, so the header is empty and all three columns are unnamed; sheet row 2
// becomes data, and the width of three comes from C3.
TEST_F(ReadSheetTest, EmptyHeaderRowAndShortRows) {
  DataTable t = read(row(2, s("A2", "ФИО") + s("B2", "Группа")) + row(3, s("C3", "x")));
  EXPECT_EQ(texts(t.columns()),
            (std::vector<std::string>{"Unnamed: 0", "Unnamed: 1", "Unnamed: 2"}));
  ASSERT_EQ(t.row_count(), 2u);
  // Rows shorter than the table are padded with missing cells up to its width.
  EXPECT_EQ(t.row(0), (std::vector<Cell>{"ФИО", "Группа", std::nullopt}));
  EXPECT_EQ(t.row(1), (std::vector<Cell>{std::nullopt, std::nullopt, "x"}));
}

// Cells that hold only a style, plus an empty row, put no value anywhere, so there is no header,
// no column and no row.
TEST_F(ReadSheetTest, EmptySheetsAndHeaderOnlySheets) {
  DataTable empty = read("<row r=\"1\"><c r=\"A1\" s=\"1\"/></row><row r=\"7\"/>");
  EXPECT_EQ(empty.column_count(), 0u);
  EXPECT_EQ(empty.row_count(), 0u);
  // A header alone gives columns but no rows; column A counts even though it is empty, because the
  // width runs from column A.
  DataTable header = read(row(1, s("B1", "Только")));
  EXPECT_EQ(texts(header.columns()), (std::vector<std::string>{"Unnamed: 0", "Только"}));
  EXPECT_EQ(header.row_count(), 0u);
}

// With A:B, column C is not read at all, so sheet row 3, whose only value is in C, is past the
// last value and drops out. C alone keeps both data rows and takes its name from C1.
TEST_F(ReadSheetTest, ColumnRangeReadsOnlyThoseColumns) {
  std::string data =
      row(1, s("A1", "Наименование параметра") + s("B1", "Значение") + s("C1", "Пояснение")) +
      row(2, s("A2", "Тип_программы") + s("B2", "ПК") + s("C2", "note")) +
      row(3, s("C3", "only C"));
  DataTable t = read(data, "A:B");
  EXPECT_EQ(texts(t.columns()), (std::vector<std::string>{"Наименование параметра", "Значение"}));
  EXPECT_EQ(t.row_count(), 1u);
  DataTable c = read(data, "C");
  EXPECT_EQ(texts(c.columns()), (std::vector<std::string>{"Пояснение"}));
  EXPECT_EQ(c.row_count(), 2u);
  // With B:C, neither column has a header cell, since A1 lies outside. Positions count from the
  // range's first column, so B is 0 and C is 1.
  DataTable unnamed = read(row(1, s("A1", "x")) + row(2, s("C2", "y")), "B:C");
  EXPECT_EQ(texts(unnamed.columns()), (std::vector<std::string>{"Unnamed: 0", "Unnamed: 1"}));
}

// A2:B3 is merged: only the top-left cell A2 holds the value, B2 stays missing, and sheet row 3
// holds nothing, so it does not extend the table.
TEST_F(ReadSheetTest, MergedCellsHoldTheirValueTopLeftOnly) {
  TestWorkbook book;
  book.sheet("S", row(1, s("A1", "a") + s("B1", "b")) + row(2, s("A2", "слито") + "<c r=\"B2\"/>"),
             "", R"(<mergeCells count="1"><mergeCell ref="A2:B3"/></mergeCells>)");
  fs::path path = dir_.path() / "m.xlsx";
  book.write(path);
  DataTable t = read_sheet(path);
  ASSERT_EQ(t.row_count(), 1u);
  EXPECT_EQ(t.row(0), (std::vector<Cell>{"слито", std::nullopt}));
}

TEST_F(ReadSheetTest, StrayFarReferencesAndHugeSheets) {
  // A style at XFD1048576 costs nothing; a value there would make an absurd table.
  DataTable t =
      read(row(1, s("A1", "x")) + "<row r=\"1048576\"><c r=\"XFD1048576\" s=\"1\"/></row>");
  EXPECT_EQ(t.column_count(), 1u);
  EXPECT_EQ(t.row_count(), 0u);
  // A value in XFD, the last column, gives 16384 columns from a single cell, all unnamed because
  // row 1 is empty.
  DataTable wide = read(row(2, n("XFD2", "1")));
  EXPECT_EQ(wide.column_count(), 16384u);
  EXPECT_EQ(wide.column_name(16383).text(), "Unnamed: 16383");
  EXPECT_EQ(wide.cell(0, 16383), "1");
}

TEST_F(ReadSheetTest, LoneFarValueCostsItsCellsNotTheGrid) {
  // A six-row list and one character typed far away: the table spans the grid up to it,
  // yet its cells take memory for the values there are.
  std::string list = row(1, s("A1", "Фамилия") + s("B1", "Имя"));
  for (int r = 2; r <= 7; ++r)
    list += row(r, s("A" + std::to_string(r), "Иванов") + s("B" + std::to_string(r), "Иван"));
  struct Case {
    const char* ref;
    std::size_t rows, columns;
  };
  // Each case puts one "x" at a far cell. The row count is that sheet row minus the header, and
  // the column count is the column's position from A; XFD5000 gives 4999 rows and 16384 columns.
  for (const Case& c : {Case{"XFD5000", 4999, 16384}, Case{"XFD1048576", 1048575, 16384},
                        Case{"C1048576", 1048575, 3}}) {
    SCOPED_TRACE(c.ref);
    const std::string far = c.ref;
    // The row element needs its r, which is the digits after the column letters of the reference.
    const std::string row_number = far.substr(far.find_first_of("0123456789"));
    DataTable t = read(list + "<row r=\"" + row_number + "\">" + s(far, "x") + "</row>");
    ASSERT_EQ(t.row_count(), c.rows);
    ASSERT_EQ(t.column_count(), c.columns);
    EXPECT_EQ(t.column_name(c.columns - 1).text(), fmt::format("Unnamed: {}", c.columns - 1));
    EXPECT_EQ(t.cell(c.rows - 1, c.columns - 1), "x");
    EXPECT_EQ(t.cell(5, 0), "Иванов");
    // Index 6 is sheet row 8, the first gap row after the list.
    EXPECT_FALSE(t.cell(6, 0).has_value());
    EXPECT_FALSE(t.cell(c.rows - 2, c.columns - 1).has_value());
    EXPECT_EQ(t.label(c.rows - 1), static_cast<RowLabel>(c.rows - 1));
    // The table spans up to 1048575 × 16384 positions, yet its cells stay under a mebibyte, so the
    // missing cells of the far column are not stored one by one.
    EXPECT_LT(t.cell_bytes(), std::size_t{1} << 20);
    // The rows that hold nothing drop out as they would from a table of one cell per row.
    t.drop_empty_rows();
    // Six list rows and the far row remain, and the far row keeps its original label.
    EXPECT_EQ(t.row_count(), 7u);
    EXPECT_EQ(t.label(6), static_cast<RowLabel>(c.rows - 1));
    EXPECT_EQ(t.cell(6, c.columns - 1), "x");
  }
}

// These rows carry no r and their cells no reference, so the reader must number them by position.
TEST_F(ReadSheetTest, SheetOfEveryRowIsReadable) {
  // The largest sheet a spreadsheet program makes, 1,048,576 rows, stays within bounds.
  std::string rows = row(1, s("A1", "ФИО") + s("B1", "СНИЛС"));
  // The sheet XML grows to tens of megabytes; reserving up front avoids repeated reallocation
  // while it is built.
  rows.reserve(std::size_t{64} << 20);
  // Sheet rows 2 to 1048576 give 1048575 data rows.
  for (int r = 2; r <= 1048576; ++r) {
    const std::string number = std::to_string(r);
    rows += "<row><c t=\"inlineStr\"><is><t>Иванов " + number + "</t></is></c><c><v>" + number +
            "</v></c></row>";
  }
  DataTable t = read(rows);
  ASSERT_EQ(t.row_count(), 1048575u);
  EXPECT_EQ(t.cell(1048574, 0), "Иванов 1048576");
  EXPECT_EQ(t.cell(1048574, 1), "1048576");
}

// The book's first sheet is a chart sheet, so the first worksheet is the hidden one. A chart sheet
// asked for by name reads as an empty table, and a book of chart sheets alone has no worksheet and
// fails with WorkbookError.
TEST_F(ReadSheetTest, SheetChoice) {
  TestWorkbook book;
  book.chart_sheet("Диаграмма")
      .sheet("Скрытый", row(1, s("A1", "первый")), "hidden")
      .sheet("Данные", row(1, s("A1", "второй")));
  fs::path path = dir_.path() / "book.xlsm";
  book.write(path);
  EXPECT_EQ(read_sheet(path).column_name(0).text(), "первый");
  EXPECT_EQ(read_sheet(path, SheetChoice::named("Данные")).column_name(0).text(), "второй");
  EXPECT_EQ(read_sheet(path, SheetChoice::named("Диаграмма")).column_count(), 0u);
  try {
    read_sheet(path, SheetChoice::named("Описание"));
    FAIL();
  } catch (const SheetNotFound& e) {
    EXPECT_EQ(e.sheet(), "Описание");
  }
  // A digit where a column letter belongs makes the range malformed.
  EXPECT_THROW(read_sheet(path, SheetChoice::first_worksheet(), "A:1"), std::invalid_argument);
  TestWorkbook charts_only;
  charts_only.chart_sheet("Диаграмма");
  charts_only.write(dir_.path() / "charts.xlsx");
  EXPECT_THROW(read_sheet(dir_.path() / "charts.xlsx"), WorkbookError);
  try {
    // A missing file surfaces as FileSystemError with PathNotFound, not as a workbook error.
    read_sheet(dir_.path() / path_from_utf8("нет.xlsx"));
    FAIL();
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::PathNotFound);
  }
}

// The sample workbooks of samples/, as users make them.
TEST(SampleWorkbooks, ReadAsDescribed) {
  fs::path kit = path_from_utf8(ZORVIK_SAMPLES_DIR);
  fs::path merge = kit / "merge" / path_from_utf8("Список.xlsx");
  // A missing sample stops the test here with its path, instead of failing the reads that follow.
  ASSERT_TRUE(fs::exists(merge)) << "sample missing: " << path_to_utf8(merge);

  EXPECT_EQ(list_sheet_names(merge), (std::vector<std::string>{"Студенты", "Справочник групп"}));
  DataTable list = read_sheet(merge);
  EXPECT_EQ(list.row_count(), 25u);
  EXPECT_EQ(list.column_name(3).text(), "Unnamed: 3");
  EXPECT_EQ(list.column_name(4), ColumnName::of_value(ColumnName::Kind::Number, "2024"));
  const auto& born = list.column("Дата_рождения");
  // Indexes are sheet row minus 2: the header is sheet row 1 and index 0 is sheet row 2, so
  // born[7] is sheet row 9.
  EXPECT_EQ(born[9 - 2], "05.01.2024");
  EXPECT_EQ(born[14 - 2], std::nullopt);
  EXPECT_EQ(list.cell(21 - 2, "ФИО"), std::nullopt);
  // A cell holding a date reads in the year-month-day form with a zero time, while typed date text
  // keeps its own form.
  EXPECT_TRUE(CellPattern(R"(^\d{4}-\d\d-\d\d 00:00:00$)").found_in(born[0]));
  EXPECT_EQ(list.cell(4 - 2, "ФИО"), list.cell(16 - 2, "ФИО"));

  fs::path course = kit / "course" / path_from_utf8("Курс повышения квалификации.xlsx");
  EXPECT_EQ(list_sheet_names(course),
            (std::vector<std::string>{"Описание", "Данные физлиц", "Данные юрлиц"}));
  // Only A:B of the description sheet is read, and empty rows are dropped; the checks that follow
  // expect the names from A to become the columns of params, with the values from B in row 0.
  DataTable description = read_sheet(course, SheetChoice::named("Описание"), "A:B");
  EXPECT_EQ(description.column_count(), 2u);
  description.drop_empty_rows();
  DataTable params = transpose_name_value(description);
  EXPECT_EQ(params.cell(0, "Объём"), "72");
  EXPECT_TRUE(params.has_column("Дата_приказа"));
  DataTable students = read_sheet(course, SheetChoice::named("Данные физлиц"));
  students.drop_empty_rows();
  EXPECT_EQ(students.row_count(), 12u);
  // Counts the cells of СНИЛС made of exactly eleven digits; missing cells are skipped by the
  // check on snils.
  int eleven_digits = 0;
  for (const Cell& snils : students.column("СНИЛС"))
    eleven_digits += snils && CellPattern(R"(^\d{11}$)").found_in(*snils);
  EXPECT_GE(eleven_digits, 2);  // as a number and as text

  // A hand-made list whose fourteenth column has no header, so it is named "Unnamed: 13".
  DataTable dirty = read_sheet(kit / "listproc" / path_from_utf8("Список слушателей.xlsx"));
  EXPECT_EQ(dirty.row_count(), 40u);
  EXPECT_EQ(dirty.column_count(), 14u);
  EXPECT_EQ(dirty.column_name(13).text(), "Unnamed: 13");
}

}  // namespace
}  // namespace zorvik
