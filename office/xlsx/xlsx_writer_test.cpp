/*
 * Saves small workbooks with WorkbookWriter into a temporary folder, then reads the package back
 * with ZipReader and pugixml to check what the file really holds. The helpers turn
 * xl/workbook.xml, the shared-string table and one worksheet part into plain maps keyed by cell
 * reference, so each test compares maps rather than XML. Other tests cover the sheet-name and
 * width-rule helpers on their own, streaming mode, the sheet's bounds, and how save() replaces a
 * file or reports file-system refusals.
 */
#include "office/xlsx/xlsx_writer.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <string>

#include "base/fs.h"
#include "office/zip/zip_archive.h"
#include "text/unicode.h"

namespace zorvik::xlsx {
namespace {

// What a saved sheet holds, read straight from the package XML.
struct SavedSheet {
  std::map<std::string, std::string> texts;    // "A1" -> text (shared or inline)
  std::map<std::string, std::string> numbers;  // "B2" -> stored value
  std::map<std::string, int> styles;           // cell -> style index, when styled
  std::map<int, double> widths;                // 1-based column -> width
};

// A part that fails to parse is reported through EXPECT_TRUE but still returned, so the lookups
// that follow find empty nodes and the test fails on its own assertions instead of crashing.
pugi::xml_document parse(const std::string& xml) {
  pugi::xml_document doc;
  const auto result = doc.load_string(xml.c_str());
  EXPECT_TRUE(result) << result.description();
  return doc;
}

// Shared strings are read first because a cell of type "s" holds only an index into that table;
// the part may be absent, and a cell of type "inlineStr" carries its text in place.
SavedSheet read_sheet(const fs::path& path, int sheet_number = 1) {
  ZipReader zip(path);
  std::vector<std::string> shared;
  if (auto xml = zip.read_if_present("xl/sharedStrings.xml")) {
    auto doc = parse(*xml);
    // Entries are pushed in document order, so a position in `shared` is the index a cell's value
    // refers to.
    for (auto si : doc.child("sst").children("si")) shared.push_back(si.child("t").text().get());
  }
  auto doc = parse(zip.read("xl/worksheets/sheet" + std::to_string(sheet_number) + ".xml"));
  SavedSheet out;
  auto root = doc.child("worksheet");
  // One col element covers the 1-based columns min to max, so a range is spread into one map entry
  // per column.
  for (auto col : root.child("cols").children("col"))
    for (int c = col.attribute("min").as_int(); c <= col.attribute("max").as_int(); ++c)
      out.widths[c] = col.attribute("width").as_double();
  for (auto row : root.child("sheetData").children("row")) {
    for (auto c : row.children("c")) {
      const std::string ref = c.attribute("r").value();
      const std::string type = c.attribute("t").value();
      // The style index is kept for any cell that has one, including a cell with no value, which
      // is how a styled empty cell shows up.
      if (c.attribute("s")) out.styles[ref] = c.attribute("s").as_int();
      if (type == "s")
        out.texts[ref] = shared.at(c.child("v").text().as_uint());
      else if (type == "inlineStr")
        out.texts[ref] = c.child("is").child("t").text().get();
      else if (c.child("v"))
        out.numbers[ref] = c.child("v").text().get();
    }
  }
  return out;
}

std::vector<std::string> sheet_names(const fs::path& path) {
  ZipReader zip(path);
  auto doc = parse(zip.read("xl/workbook.xml"));
  std::vector<std::string> names;
  // Names are collected in the order of the sheet elements, so comparing the vectors also checks
  // the sheets' order.
  for (auto sheet : doc.child("workbook").child("sheets").children("sheet"))
    names.push_back(sheet.attribute("name").value());
  return names;
}

class WriterTest : public ::testing::Test {
 protected:
  // gtest builds a fresh fixture for every test, so each test writes into its own TempDir object.
  TempDir dir_{"zorvik-writer-test"};
  fs::path file(const char* name) const { return dir_.path() / name; }
};

TEST_F(WriterTest, WritesTextNumbersAndSheetsInOrder) {
  WorkbookWriter book;
  auto& first = book.add_sheet("Обработанный список");
  first.write_row(0, {"ФИО", "Возраст"});
  first.write_text(1, 0, "Иванов Иван Иванович");
  first.write_number(1, 1, 42);
  // Without a style the empty text must leave A3 out of the saved cells, which the texts map below
  // confirms.
  first.write_text(2, 0, "");  // empty text: an empty cell
  book.add_sheet("Ошибки").write_text(0, 0, "Ошибка");
  book.save(file("out.xlsx"));

  EXPECT_EQ(sheet_names(file("out.xlsx")),
            (std::vector<std::string>{"Обработанный список", "Ошибки"}));
  const SavedSheet sheet = read_sheet(file("out.xlsx"));
  EXPECT_EQ(sheet.texts, (std::map<std::string, std::string>{
                             {"A1", "ФИО"}, {"B1", "Возраст"}, {"A2", "Иванов Иван Иванович"}}));
  EXPECT_EQ(sheet.numbers, (std::map<std::string, std::string>{{"B2", "42"}}));
  EXPECT_EQ(read_sheet(file("out.xlsx"), 2).texts.at("A1"), "Ошибка");
}

TEST_F(WriterTest, WorkbookWithoutSheetsGetsSheet) {
  WorkbookWriter book;
  // No add_sheet call at all: save() must still yield a package whose only sheet is "Sheet".
  book.save(file("empty.xlsx"));
  EXPECT_EQ(sheet_names(file("empty.xlsx")), std::vector<std::string>{"Sheet"});
}

TEST(SheetNames, RefusesWhatSpreadsheetProgramsRefuse) {
  const std::string cyrillic31 = [] {
    std::string s;
    for (int i = 0; i < 31; ++i) s += "Ж";
    return s;
  }();
  EXPECT_FALSE(sheet_name_problem(cyrillic31)) << "31 characters (62 bytes) are allowed";
  // Each entry breaks one rule: empty, 32 characters, each forbidden character, an apostrophe at
  // the start or the end, and a lone byte that is not valid UTF-8; every one is checked by the
  // free function and by add_sheet on a new workbook.
  for (std::string bad :
       {std::string(), cyrillic31 + "Ж", std::string("a[b"), std::string("a]"), std::string("a:b"),
        std::string("a*"), std::string("a?"), std::string("a/b"), std::string("a\\b"),
        std::string("'a"), std::string("a'"), std::string("\xD0")}) {
    EXPECT_TRUE(sheet_name_problem(bad)) << bad;
    WorkbookWriter book;
    EXPECT_THROW(book.add_sheet(bad), SheetNameError) << bad;
  }
}

// Cyrillic names clash regardless of case, including mixed case ("лиСт"), as ASCII ones do; a name
// that adds a character ("Лист2") is a different name.
TEST(SheetNames, DuplicatesClashIgnoringCaseInAnyScript) {
  WorkbookWriter book;
  book.add_sheet("Лист");
  book.add_sheet("Sheet");
  EXPECT_THROW(book.add_sheet("ЛИСТ"), SheetNameError);
  EXPECT_THROW(book.add_sheet("лиСт"), SheetNameError);
  EXPECT_THROW(book.add_sheet("SHEET"), SheetNameError);
  EXPECT_NO_THROW(book.add_sheet("Лист2"));
}

// Traced: column A's longest text has 20 characters, so 20 + 2 = 22; column B has only the header
// "Числа" (5) as text, so 7; column C has an empty header and a number, so no width; column D's
// 300 characters give 302, capped at 80.
TEST_F(WriterTest, WidthRuleCountsTextOnlyAndStoresExactWidths) {
  WorkbookWriter book;
  auto& sheet = book.add_sheet("Sheet");
  sheet.write_row(0, {"ФИО", "Числа", "", "Длинный"});
  sheet.write_text(1, 0, "Петрова-Водкина Анна");  // 20 characters, 38 bytes
  sheet.write_number(1, 1, 123456789012345.0);     // numbers do not count
  sheet.write_number(1, 2, 7);                     // a column without text keeps no width
  sheet.write_text(1, 3, std::string(300, 'x'));
  sheet.fit_columns(80);
  book.save(file("widths.xlsx"));

  const auto widths = read_sheet(file("widths.xlsx")).widths;
  EXPECT_EQ(widths, (std::map<int, double>{{1, 22}, {2, 7}, {4, 80}}));
}

// 1000 + 2 exceeds kMaxColumnWidth and is held there; "Иванов И.И." (11 characters) beats "ФИО"
// (3), giving 13, while nullopt and empty cells count as nothing.
TEST(WidthRule, Helpers) {
  EXPECT_EQ(width_by_rule(10), 12);
  EXPECT_EQ(width_by_rule(10, 8.0), 8);
  EXPECT_EQ(width_by_rule(1000), kMaxColumnWidth);
  EXPECT_EQ(column_width_by_rule("ФИО", {std::nullopt, "Иванов И.И.", ""}), 13);
  EXPECT_EQ(column_width_by_rule("", {std::nullopt, ""}), std::nullopt);
}

// Equal CellStyle values must share one style index whether the cell holds text, a number or
// nothing; a plain cell carries no s attribute. styles.xml is then searched for the bold tag, the
// solid pattern and the fill written as eight hex digits.
TEST_F(WriterTest, BoldAndFillsBecomeSharedFormats) {
  WorkbookWriter book;
  auto& sheet = book.add_sheet("Sheet");
  sheet.write_text(0, 0, "Заголовок", {.bold = true});
  sheet.write_text(1, 0, "Ошибка", {.fill = 0xFFA500});
  sheet.write_text(1, 1, "Ошибка тоже", {.fill = 0xFFA500});
  sheet.write_number(1, 2, 5, {.fill = 0xFFA500});
  sheet.write_text(2, 0, "", {.fill = 0xFFA500});  // a styled empty cell stays styled
  sheet.write_text(3, 0, "Обычная");
  book.save(file("styles.xlsx"));

  const SavedSheet saved = read_sheet(file("styles.xlsx"));
  EXPECT_FALSE(saved.styles.contains("A4"));
  const int orange = saved.styles.at("A2");
  EXPECT_EQ(saved.styles.at("B2"), orange);
  EXPECT_EQ(saved.styles.at("C2"), orange);
  EXPECT_EQ(saved.styles.at("A3"), orange);
  EXPECT_NE(saved.styles.at("A1"), orange);

  ZipReader zip(file("styles.xlsx"));
  const std::string styles = zip.read("xl/styles.xml");
  EXPECT_NE(styles.find("<b/>"), std::string::npos);
  EXPECT_NE(styles.find("patternType=\"solid\""), std::string::npos);
  EXPECT_NE(styles.find("FFFFA500"), std::string::npos);
}

TEST_F(WriterTest, OverlongAndMalformedTextsAreRepaired) {
  std::string huge;
  // Each "ж" is two bytes, so the cut is checked in code points through text::length, not in
  // bytes.
  for (std::size_t i = 0; i < kMaxCellText + 10; ++i) huge += "ж";
  WorkbookWriter book;
  auto& sheet = book.add_sheet("Sheet");
  sheet.write_text(0, 0, huge);
  sheet.write_text(1, 0,
                   "a\xFF"
                   "b");
  // Tab is allowed in XML, but \x01 and \x1F are not; the check is that the part still parses and
  // A3 is present.
  sheet.write_text(2, 0, std::string("ctl\x01\x1F tab\t"));
  book.save(file("texts.xlsx"));

  const SavedSheet saved = read_sheet(file("texts.xlsx"));
  EXPECT_EQ(text::length(saved.texts.at("A1")), kMaxCellText);
  EXPECT_EQ(saved.texts.at("A2"), "a\uFFFDb");
  EXPECT_TRUE(saved.texts.contains("A3"));  // control characters do not break the XML
}

// Row 5 lies behind the current row 2999 and must throw, while another cell of row 2999 is still
// accepted. fit_columns() works from the remembered longest texts: "Строка 2999" has 11
// characters, giving 13 for column 1.
TEST_F(WriterTest, StreamingModeWritesRowsInOrderOnly) {
  WorkbookWriter book({.constant_memory = true});
  auto& sheet = book.add_sheet("Sheet");
  for (std::uint32_t r = 0; r < 3000; ++r) {
    sheet.write_text(r, 0, "Строка " + std::to_string(r));
    sheet.write_number(r, 1, r);
  }
  EXPECT_THROW(sheet.write_text(5, 0, "назад"), WorkbookWriteError);
  sheet.write_text(2999, 2, "та же строка");  // the current row may still be completed
  sheet.fit_columns();
  book.save(file("stream.xlsx"));

  const SavedSheet saved = read_sheet(file("stream.xlsx"));
  EXPECT_EQ(saved.texts.at("A3000"), "Строка 2999");
  EXPECT_EQ(saved.texts.at("C3000"), "та же строка");
  EXPECT_EQ(saved.numbers.at("B1"), "0");
  EXPECT_EQ(saved.widths.at(1), 13);
}

TEST_F(WriterTest, CellsOutsideTheSheetAreRefused) {
  WorkbookWriter book;
  auto& sheet = book.add_sheet("Sheet");
  EXPECT_THROW(sheet.write_text(kWriterMaxRows, 0, "x"), WorkbookWriteError);
  EXPECT_THROW(sheet.write_number(0, kWriterMaxColumns, 1), WorkbookWriteError);
  // The limits are counts, so the last valid cell sits one below each.
  EXPECT_NO_THROW(sheet.write_text(kWriterMaxRows - 1, kWriterMaxColumns - 1, "x"));
}

// An existing file is replaced; the finished writer then refuses a second save and any further
// write, and the inner block ends it before the file is read back.
TEST_F(WriterTest, SaveReplacesAtomicallyAndReportsFileSystemRefusals) {
  write_file_atomically(file("book.xlsx"), "old bytes");
  {
    WorkbookWriter book;
    book.add_sheet("Sheet").write_text(0, 0, "новое");
    book.save(file("book.xlsx"));
    EXPECT_THROW(book.save(file("book.xlsx")), WorkbookWriteError);
    EXPECT_THROW(book.sheet(0).write_text(1, 0, "x"), WorkbookWriteError);
  }
  EXPECT_EQ(read_sheet(file("book.xlsx")).texts.at("A1"), "новое");

  try {
    WorkbookWriter book;
    book.save(file("missing folder") / "book.xlsx");
    FAIL() << "no error for a missing folder";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::PathNotFound);
  }

  // With a lock file of this name beside the target, save() is expected to refuse with
  // AccessRefused and leave the book written above unchanged.
  write_file_atomically(file(".~lock.book.xlsx#"), "lock");
  try {
    WorkbookWriter book;
    book.save(file("book.xlsx"));
    FAIL() << "no error for a file open in an office program";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::AccessRefused);
  }
  EXPECT_EQ(read_sheet(file("book.xlsx")).texts.at("A1"), "новое");

  // After the failed saves only the lock file and the book may remain, so no temporary file from
  // save() is left behind.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    left.push_back(path_to_utf8(entry.path().filename()));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".~lock.book.xlsx#", "book.xlsx"}));
}

}  // namespace
}  // namespace zorvik::xlsx
