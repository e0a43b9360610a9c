/*
 * Tests for the streaming workbook writer: each test writes a workbook through
 * write_stream_workbook, then checks it by reading it back with WorkbookReader or by searching the
 * raw XML inside the zip. Collect and read_cells turn one sheet into a map from (row, column) to
 * the cell's type and text, so a test can compare a whole sheet with one expected map. Every test
 * works in its own temporary folder from the fixture. The tests cover escaping, styles, widths,
 * large streamed sheets, cancel points, compact sheets with shared and prepared cells, refused
 * input that must leave the old file alone, and an optional run through soffice.
 */
#include "office/xlsx/xlsx_stream_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/cancel_point.h"
#include "base/error.h"
#include "base/fs.h"
#include "office/xlsx/xlsx_reader.h"
#include "office/zip/zip_archive.h"

namespace zorvik::xlsx {
namespace {

using Cells = std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<ValueType, std::string>>;

// Records each cell the reader reports, keyed by (row, column); if a position were reported twice,
// the later report would replace the earlier one.
struct Collect : CellSink {
  Cells cells;
  void cell(std::uint32_t row, std::uint32_t column, ValueType type,
            std::string_view text) override {
    cells[{row, column}] = {type, std::string(text)};
  }
};

// Reads the zero-based sheet `sheet` whole; the map keeps cells ordered by row, then column, so
// two maps compare equal only when they hold the same cells with the same types and texts.
Cells read_cells(const fs::path& path, std::size_t sheet) {
  WorkbookReader reader(path);
  Collect sink;
  reader.read_cells(sheet, sink);
  return sink.cells;
}

// Expected value for a text cell; number() below does the same for a number cell, whose text is
// the one the reader reports.
std::pair<ValueType, std::string> text(std::string s) {
  return {ValueType::Text, std::move(s)};
}
std::pair<ValueType, std::string> number(std::string s) {
  return {ValueType::Number, std::move(s)};
}

// The TempDir lives as long as the test, so every file a test makes, and every file a refused
// write might leave, sits in one folder that the test can list.
class StreamWriterTest : public ::testing::Test {
 protected:
  TempDir dir_{"xlsx-stream-test"};
};

// Any valid text reads back as written, whatever it needs escaped and wherever it stands
// in texts long enough to be scanned in blocks; a malformed byte reads as U+FFFD.
TEST_F(StreamWriterTest, TextsOfEveryKindReadBackAsWritten) {
  // The first two pieces are plain letters; the rest include the XML specials, an underscore form
  // that looks like an escape, control characters, and multi-byte sequences of three and four
  // bytes.
  const std::string pieces[] = {"a",
                                "Ж",
                                " ",
                                "&",
                                "<",
                                ">",
                                "\"",
                                "_",
                                "_x0041_",
                                "\x01",
                                "\t",
                                "\n",
                                "\r",
                                "\xEF\xBF\xBE",
                                "\xEF\xBC\x81",
                                "\xF0\x9F\x98\x80"};
  // A fixed seed makes the 3000 texts the same on every run, so a failing row number can be
  // reproduced.
  std::mt19937 random(3);
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    std::string value = "x";  // no blank at the start, which a read would keep anyway
    for (int k = static_cast<int>(random() % 40); k > 0; --k)
      value += pieces[random() % 3 == 0 ? random() % 16 : random() % 2];
    // Ending with "x" as well keeps any blank, tab or line break away from both ends of the text.
    texts.push_back(value + "x");
  }
  // A lone 0xFF byte is not valid UTF-8; the expectation for it is rewritten only after the write,
  // because the writer has to receive the raw byte.
  texts.push_back(std::string(20, 'a') + "\xFF" + std::string(20, 'b'));
  const fs::path path = dir_.path() / "texts.xlsx";
  write_stream_workbook(path, [&](StreamWorkbookWriter& book) {
    book.add_sheet("Тексты");
    // Row r holds texts[r], so the check below can report the failing row by its index.
    for (std::uint32_t row = 0; row < texts.size(); ++row) book.write_text(row, 0, texts[row]);
  });
  const Cells cells = read_cells(path, 0);
  // The count is asserted first, so that a missing row fails here rather than making at() throw.
  ASSERT_EQ(cells.size(), texts.size());
  texts.back() = std::string(20, 'a') + "\xEF\xBF\xBD" + std::string(20, 'b');
  for (std::uint32_t row = 0; row < texts.size(); ++row)
    ASSERT_EQ(cells.at({row, 0}).second, texts[row]) << row;
}

TEST_F(StreamWriterTest, CellsStylesAndWidthsReadBack) {
  // A non-ASCII file name checks that the path reaches the file system intact.
  const fs::path path = dir_.path() / path_from_utf8("Книга.xlsx");
  // The text is longer than kMaxCellText, so it comes back cut to exactly kMaxCellText characters.
  const std::string long_text(40000, 'z');
  write_stream_workbook(path, [&](StreamWorkbookWriter& book) {
    const std::uint32_t orange = book.style({.fill = 0xFFA500, .font_color = 0x000000});
    const std::uint32_t bold = book.style({.bold = true});
    // Asking for an equal style again returns the same number instead of adding a second format.
    EXPECT_EQ(book.style({.fill = 0xFFA500, .font_color = 0x000000}), orange);
    // The ampersand and the quotation marks in this name must be escaped in the workbook XML, and
    // the name is compared again after reading.
    book.add_sheet("Данные & «итоги»");
    // width_for_characters(7) stores 7.7109375, as the <cols> check below expects, while the plain
    // 50 for column C is stored exactly as given.
    book.set_column_width(0, width_for_characters(7));
    book.set_column_width(2, 50);
    book.write_text(0, 0, "ФИО", bold);
    book.write_text(0, 1, "  пробелы по краям ");
    book.write_text(0, 2, "<a href=\"x\">&amp;</a>");
    book.write_text(1, 0, "ctl\x01 _x0041_ bad\xFF end");
    book.write_text(1, 1, "строка\r\nвторая\tтаб");
    book.write_text(1, 2, long_text);
    book.write_number(2, 0, 12345678901, orange);
    book.write_number(2, 1, -0.25);
    book.write_text(2, 2, "", orange);  // a styled blank
    book.write_text(2, 3, "");          // nothing at all
    book.write_number(5, 27, 1e21);     // rows may be skipped; column AB
    // The last cell the writer allows; its text is its own reference, so a misplaced cell would be
    // easy to spot.
    book.write_text(kWriterMaxRows - 1, kWriterMaxColumns - 1, "XFD1048576");
    book.add_sheet("Пустой");
    book.add_sheet("ЕЩЁ");
    book.write_number(0, 0, 3);
  });

  WorkbookReader reader(path);
  ASSERT_EQ(reader.sheets().size(), 3u);
  EXPECT_EQ(reader.sheets()[0].name, "Данные & «итоги»");
  EXPECT_EQ(reader.sheets()[2].name, "ЕЩЁ");
  const Cells cells = read_cells(path, 0);
  // The two cells in row 2, column 2 and column 3 are absent: a styled blank holds no value, and
  // the reader reports no cell for it.
  const Cells expected = {
      {{0, 0}, text("ФИО")},
      {{0, 1}, text("  пробелы по краям ")},
      {{0, 2}, text("<a href=\"x\">&amp;</a>")},
      {{1, 0}, text("ctl\x01 _x0041_ bad\xEF\xBF\xBD end")},
      {{1, 1}, text("строка\r\nвторая\tтаб")},
      {{1, 2}, text(std::string(kMaxCellText, 'z'))},
      {{2, 0}, number("12345678901")},
      {{2, 1}, number("-0.25")},
      {{5, 27}, number("1e+21")},
      {{kWriterMaxRows - 1, kWriterMaxColumns - 1}, text("XFD1048576")},
  };
  // The size is compared with EXPECT rather than ASSERT, so the loop below still names every cell
  // that is missing or wrong.
  EXPECT_EQ(cells.size(), expected.size());
  for (const auto& [at, value] : expected) {
    // Only the first 40 characters are traced, so the 40000-character text does not flood the
    // failure output.
    SCOPED_TRACE(value.second.substr(0, 40));
    ASSERT_TRUE(cells.count(at));
    // The lengths are compared before the values, so a cut in the wrong place shows up as two
    // sizes rather than two long strings.
    EXPECT_EQ(cells.at(at).second.size(), value.second.size());
    EXPECT_EQ(cells.at(at), value);
  }
  EXPECT_TRUE(read_cells(path, 1).empty());
  EXPECT_EQ(read_cells(path, 2), (Cells{{{0, 0}, number("3")}}));

  // The XML office programs look at: widths ahead of the data, the style numbers of the
  // cells, and the fill, text colour and bold they stand for.
  ZipReader zip(path);
  const std::string sheet = zip.read("xl/worksheets/sheet1.xml");
  const std::size_t cols = sheet.find(
      "<cols><col min=\"1\" max=\"1\" width=\"7.7109375\" customWidth=\"1\"/>"
      "<col min=\"3\" max=\"3\" width=\"50\" customWidth=\"1\"/></cols>");
  ASSERT_NE(cols, std::string::npos);
  EXPECT_LT(cols, sheet.find("<sheetData>"));
  // Style numbers follow the order in which styles were first asked for: 0 is the default, the
  // orange style is 1 and bold is 2, which is why the bold header has s="2" and cellXfs has a
  // count of 3.
  EXPECT_NE(sheet.find("<c r=\"A1\" s=\"2\" t=\"inlineStr\">"), std::string::npos);
  EXPECT_NE(sheet.find("<c r=\"A3\" s=\"1\"><v>12345678901</v></c>"), std::string::npos);
  // The styled blank is written as an empty cell that keeps its style; the unstyled empty text in
  // D3 is not written at all.
  EXPECT_NE(sheet.find("<c r=\"C3\" s=\"1\"/>"), std::string::npos);
  EXPECT_EQ(sheet.find("r=\"D3\""), std::string::npos);
  // A sheet with no widths set has no <cols> element.
  EXPECT_EQ(zip.read("xl/worksheets/sheet2.xml").find("<cols>"), std::string::npos);
  const std::string styles = zip.read("xl/styles.xml");
  // After the default entry, the second xf is the orange style, pointing at font 1 and fill 2.
  EXPECT_NE(styles.find("<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                        "borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\""),
            std::string::npos);
  EXPECT_NE(styles.find("<font><sz val=\"11\"/><color rgb=\"FF000000\"/>"), std::string::npos);
  EXPECT_NE(styles.find("<font><b/>"), std::string::npos);
  EXPECT_NE(styles.find("<patternFill patternType=\"solid\"><fgColor rgb=\"FFFFA500\"/>"),
            std::string::npos);
}

// Each stored width is the character count plus the same 0.7109375, for example 7 gives 7.7109375,
// and this holds even for zero characters.
TEST_F(StreamWriterTest, WidthsFollowTheOfficeRounding) {
  const std::vector<std::pair<double, double>> cases = {
      {7, 7.7109375}, {40, 40.7109375}, {50, 50.7109375}, {2, 2.7109375}, {0, 0.7109375}};
  for (const auto& [characters, stored] : cases)
    EXPECT_EQ(width_for_characters(characters), stored) << characters;
}

// Sheets far larger than any buffer: each is deflated as its rows come, and the next
// sheet starts a fresh entry.
TEST_F(StreamWriterTest, BigSheetsStreamAndReadBackWhole) {
  const fs::path path = dir_.path() / "big.xlsx";
  // Two sheets of 60000 rows, two cells per row, far more than any buffer the writer could hold.
  constexpr std::uint32_t kRows = 60000;
  write_stream_workbook(path, [&](StreamWorkbookWriter& book) {
    for (const char* name : {"Первый", "Второй"}) {
      book.add_sheet(name);
      for (std::uint32_t r = 0; r < kRows; ++r) {
        book.write_number(r, 0, r);
        // The numeric suffix changes from row to row, so the text does not repeat; for row 12345
        // it is 12345 * 7919 % 100003 = 57124.
        book.write_text(r, 1, "Иванов Иван " + std::to_string(r * 7919 % 100003));
      }
    }
  });
  for (std::size_t sheet = 0; sheet < 2; ++sheet) {
    const Cells cells = read_cells(path, sheet);
    // Two cells per row: the row number and the text.
    ASSERT_EQ(cells.size(), 2u * kRows);
    EXPECT_EQ(cells.at({kRows - 1, 0}), number(std::to_string(kRows - 1)));
    EXPECT_EQ(cells.at({12345, 1}), text("Иванов Иван " + std::to_string(12345 * 7919 % 100003)));
  }
  // The bound of 2 * 60000 * 20 bytes allows fewer than 20 bytes per cell on average, which only a
  // compressed file can meet.
  EXPECT_LT(fs::file_size(path), 2u * kRows * 20);  // deflated
}

// A cancel heard inside a long write stops it within a block of XML, and no file is left;
// the read of a big sheet stops within a thousand rows.
TEST_F(StreamWriterTest, CancelPointsStopLongWritesAndReads) {
  // A type of the test's own, so EXPECT_THROW can tell this cancel from any error the writer
  // raises.
  struct Cancel {};
  const fs::path path = dir_.path() / "big.xlsx";
  constexpr std::uint32_t kRows = 200000;
  std::uint32_t rows_written = 0;
  int checks = 0;
  const std::function<void()> check = [&] {
    // The first two checks pass and the third one throws; later the counter is reset so that
    // reading sees the same pattern.
    if (++checks == 3) throw Cancel{};
  };
  {
    // The braces end this scope before the second write, which therefore runs with no cancel
    // check.
    const CancelScope scope(check);
    EXPECT_THROW(write_stream_workbook(path,
                                       [&](StreamWorkbookWriter& book) {
                                         book.add_sheet("Лист1");
                                         for (; rows_written < kRows; ++rows_written)
                                           book.write_text(rows_written, 0, "Иванов Иван Иванович");
                                       }),
                 Cancel);
  }
  // Stopping before a quarter of the rows shows that the cancel was noticed during the write and
  // not only at its end.
  EXPECT_LT(rows_written, kRows / 4);
  EXPECT_FALSE(fs::exists(path));
  // The folder is empty: neither the target nor any temporary file outlived the cancel.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 0);

  write_stream_workbook(path, [&](StreamWorkbookWriter& book) {  // no scope: no cancel
    book.add_sheet("Лист1");
    for (std::uint32_t r = 0; r < kRows; ++r) book.write_text(r, 0, "Иванов Иван Иванович");
  });
  checks = 0;
  const CancelScope scope(check);
  // The cancel thrown inside the reader reaches the caller unchanged.
  EXPECT_THROW(read_cells(path, 0), Cancel);
}

// Compact references and shared texts, the two ways of making big sheets smaller: gaps in
// rows and columns still need their references, and shared texts are escaped and cut as
// inline ones are.
TEST_F(StreamWriterTest, CompactSheetsWithSharedTextsReadBack) {
  const fs::path path = dir_.path() / "compact.xlsx";
  // Index 1 is an empty text, index 2 needs escaping and keeps its blanks at both ends, index 3
  // holds a control character, and index 4 is longer than kMaxCellText.
  const std::vector<std::string> texts = {"Иванов", "", " a&b<c> ", "ctl\x02",
                                          std::string(33000, 'q')};
  write_stream_workbook(
      path,
      [&](StreamWorkbookWriter& book) {
        // Shared texts are declared once with their count and a lookup by index, before any sheet
        // is added.
        book.use_shared_texts(texts.size(),
                              [&](std::size_t i) { return std::string_view(texts[i]); });
        const std::uint32_t bold = book.style({.bold = true});
        book.add_sheet("Лист1");
        book.write_shared_text(0, 0, 0);
        book.write_shared_text(0, 1, 2, bold);
        book.write_shared_text(0, 3, 3);  // after a gap
        book.write_number(1, 0, 7);       // the next row
        book.write_shared_text(1, 1, 4);
        book.write_shared_text(4, 2, 0);  // rows skipped, and not from column A
        book.write_shared_text(4, 3, 1);  // an empty shared text
        // Index 5 equals the number of texts, so it is out of range.
        EXPECT_THROW(book.write_shared_text(5, 0, 5), WorkbookWriteError);
        // A second call to declare shared texts is refused.
        EXPECT_THROW(book.use_shared_texts(1, [](std::size_t) { return std::string_view(); }),
                     WorkbookWriteError);
      },
      {.compact = true});
  const Cells cells = read_cells(path, 0);
  // The cell in row 4, column 3 is absent because its shared text is empty; the long text comes
  // back cut to kMaxCellText characters.
  const Cells expected = {
      {{0, 0}, text("Иванов")},
      {{0, 1}, text(" a&b<c> ")},
      {{0, 3}, text("ctl\x02")},
      {{1, 0}, number("7")},
      {{1, 1}, text(std::string(kMaxCellText, 'q'))},
      {{4, 2}, text("Иванов")},
  };
  EXPECT_EQ(cells, expected);
  const std::string sheet = ZipReader(path).read("xl/worksheets/sheet1.xml");
  // In compact form, a cell that directly follows the one before it, and a row that directly
  // follows the one before it, carry no reference; D1 follows a gap and so keeps r="D1".
  EXPECT_NE(sheet.find("<row><c t=\"s\"><v>0</v></c><c s=\"1\" t=\"s\"><v>2</v></c>"
                       "<c r=\"D1\" t=\"s\"><v>3</v></c></row><row><c><v>7</v></c>"),
            std::string::npos)
      << sheet;
  // After skipped rows the row needs r="5", and its first cell needs its reference because it does
  // not start at column A.
  EXPECT_NE(sheet.find("<row r=\"5\"><c r=\"C5\" t=\"s\">"), std::string::npos) << sheet;
}

// Prepared runs of cells land where the cells they follow end; a run that would not
// follow the cell before it, or a workbook without compact rows, is refused.
TEST_F(StreamWriterTest, PreparedCellsFollowTheCellBeforeThem) {
  // A run of three cells: shared text 1, an empty cell, then shared text 0; it can be written
  // wherever it continues the row.
  std::string run;
  StreamWorkbookWriter::append_shared_cell(run, 1);
  StreamWorkbookWriter::append_empty_cell(run);
  StreamWorkbookWriter::append_shared_cell(run, 0);
  const fs::path path = dir_.path() / "prepared.xlsx";
  write_stream_workbook(
      path,
      [&](StreamWorkbookWriter& book) {
        book.use_shared_texts(2, [](std::size_t i) { return i == 0 ? "а" : "б"; });
        book.add_sheet("Лист1");
        // The third argument is the run's length, three cells; at (0, 0) they fill columns 0 to 2,
        // so column 1 stays empty and the expectation below holds only columns 0 and 2.
        book.write_prepared_cells(0, 0, 3, run);  // a new row from column A
        book.write_number(1, 0, 2);
        // Row 1 already has column 0, so the run fills columns 1 to 3.
        book.write_prepared_cells(1, 1, 3, run);  // after the cell before it
        book.write_number(2, 1, 3);
        // The last cell of row 2 is in column 1, so a run that starts at column 3 would leave
        // column 2 as a gap.
        EXPECT_THROW(book.write_prepared_cells(2, 3, 3, run), WorkbookWriteError);  // a gap
        // Row 3 was never written, so starting row 4 would skip it.
        EXPECT_THROW(book.write_prepared_cells(4, 0, 3, run), WorkbookWriteError);  // rows skipped
      },
      {.compact = true});
  const Cells expected = {{{0, 0}, text("б")}, {{0, 2}, text("а")}, {{1, 0}, number("2")},
                          {{1, 1}, text("б")}, {{1, 3}, text("а")}, {{2, 1}, number("3")}};
  EXPECT_EQ(read_cells(path, 0), expected);
  // Without the compact option, prepared cells are refused altogether.
  EXPECT_THROW(write_stream_workbook(dir_.path() / "loose.xlsx",
                                     [&](StreamWorkbookWriter& book) {
                                       book.add_sheet("Лист1");
                                       book.write_prepared_cells(0, 0, 3, run);
                                     }),
               WorkbookWriteError);
}

// Each case runs in a fresh write to the same target; bad names must raise SheetNameError, and bad
// cells or other misuse must raise WorkbookWriteError.
TEST_F(StreamWriterTest, RefusesBadNamesAndCellsOutOfOrder) {
  using Step = std::function<void(StreamWorkbookWriter&)>;
  const std::vector<std::pair<const char*, Step>> name_cases = {
      {"empty", [](auto& b) { b.add_sheet(""); }},
      {"32 characters", [](auto& b) { b.add_sheet(std::string(32, 'x')); }},
      {"slash", [](auto& b) { b.add_sheet("a/b"); }},
      {"apostrophe", [](auto& b) { b.add_sheet("'x"); }},
      {"Cyrillic case",
       [](auto& b) {
         // The two names differ only in letter case, in Cyrillic, so duplicate names are compared
         // without regard to case beyond ASCII.
         b.add_sheet("Лист");
         b.add_sheet("ЛИСТ");
       }},
  };
  const std::vector<std::pair<const char*, Step>> cell_cases = {
      {"no sheet", [](auto& b) { b.write_text(0, 0, "x"); }},
      {"earlier row",
       [](auto& b) {
         b.add_sheet("a");
         // Row 3 comes first, so row 2 afterwards goes back, even though its column is later.
         b.write_text(3, 0, "x");
         b.write_text(2, 5, "y");
       }},
      {"same cell",
       [](auto& b) {
         b.add_sheet("a");
         b.write_text(0, 2, "x");
         b.write_number(0, 2, 1);
       }},
      {"earlier column",
       [](auto& b) {
         b.add_sheet("a");
         b.write_text(0, 2, "x");
         b.write_text(0, 1, "y");
       }},
      {"beyond the rows",
       [](auto& b) {
         b.add_sheet("a");
         b.write_text(kWriterMaxRows, 0, "x");
       }},
      {"beyond the columns",
       [](auto& b) {
         b.add_sheet("a");
         b.write_text(0, kWriterMaxColumns, "x");
       }},
      {"width after a cell",
       [](auto& b) {
         b.add_sheet("a");
         b.write_text(0, 0, "x");
         // Widths have to be set before the sheet's first cell.
         b.set_column_width(1, 9);
       }},
      {"not a number",
       [](auto& b) {
         b.add_sheet("a");
         b.write_number(0, 0, std::nan(""));
       }},
      {"unknown style",
       [](auto& b) {
         b.add_sheet("a");
         b.write_text(0, 0, "x", 7);
       }},
  };
  const fs::path path = dir_.path() / path_from_utf8("Отчёт.xlsx");
  // An existing file that no refused write may replace.
  write_file_atomically(path, std::string_view("good"));
  for (const auto& [what, step] : name_cases) {
    SCOPED_TRACE(what);
    EXPECT_THROW(write_stream_workbook(path, step), SheetNameError);
  }
  for (const auto& [what, step] : cell_cases) {
    SCOPED_TRACE(what);
    EXPECT_THROW(write_stream_workbook(path, step), WorkbookWriteError);
  }
  // Every refusal left the old file alone and no temporary behind.
  EXPECT_EQ(read_file(path), "good");
  std::size_t files = 0;
  // Only the original file remains, which shows that no temporary file was left behind.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 1u);

  // A file held open by an office program is not replaced.
  std::ofstream(dir_.path() / path_from_utf8(".~lock.Отчёт.xlsx#")) << "lock";
  try {
    write_stream_workbook(path, [](StreamWorkbookWriter&) {});
    // Reached only if the write went through; any exception other than FileSystemError leaves the
    // test and fails it.
    ADD_FAILURE() << "no refusal";
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::AccessRefused);
  }
  EXPECT_EQ(read_file(path), "good");

  // No sheets: the one empty sheet "Sheet".
  const fs::path empty = dir_.path() / "empty.xlsx";
  write_stream_workbook(empty, [](StreamWorkbookWriter&) {});
  EXPECT_EQ(list_sheet_names(empty), std::vector<std::string>{"Sheet"});
}

TEST_F(StreamWriterTest, SpreadsheetProgramOpensIt) {
  // command -v finds soffice on the PATH; without it the test is skipped rather than failed.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  const fs::path& dir = dir_.path();
  write_stream_workbook(dir / "book.xlsx", [](StreamWorkbookWriter& book) {
    const std::uint32_t orange = book.style({.fill = 0xFFA500, .font_color = 0x000000});
    book.add_sheet("Лист1");
    book.set_column_width(0, width_for_characters(20));
    book.write_text(0, 0, "Фамилия", orange);
    book.write_text(0, 1, "СНИЛС");
    book.write_text(1, 0, "Иванов & сыновья");
    book.write_number(1, 1, 12345678901);
    book.write_text(3, 1, "конец");
  });
  // A compact sheet of shared texts, as the big reports are written.
  write_stream_workbook(dir / "compact.xlsx",
                        [](StreamWorkbookWriter& book) {
                          book.use_shared_texts(
                              2, [](std::size_t i) { return i == 0 ? "общий" : "текст"; });
                          book.add_sheet("Лист1");
                          book.write_shared_text(0, 0, 1);
                          book.write_shared_text(0, 2, 0);
                          book.write_number(1, 0, 5);
                          book.write_shared_text(1, 1, 0);
                          book.write_shared_text(3, 2, 1);
                          // Prepared cells, an empty one between, as the extracts copy rows.
                          std::string cells;
                          StreamWorkbookWriter::append_shared_cell(cells, 0);
                          StreamWorkbookWriter::append_empty_cell(cells);
                          StreamWorkbookWriter::append_shared_cell(cells, 1);
                          book.write_number(4, 0, 9);
                          book.write_prepared_cells(4, 1, 3, cells);
                        },
                        {.compact = true});
  // A profile inside the test folder keeps the conversion away from the user's own settings; each
  // CSV file is written into the folder next to its workbook.
  const std::string command = "cd '" + dir.string() + "' && soffice -env:UserInstallation=file://" +
                              (dir / "profile").string() +
                              " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' "
                              "book.xlsx compact.xlsx >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Row index 2 was never written, and it still appears as an empty line "," because row 3 follows
  // it; only the styled header shows that the style does not change the text.
  EXPECT_EQ(read_file(dir / "book.csv"),
            "Фамилия,СНИЛС\nИванов & сыновья,12345678901\n,\n,конец\n");
  // Every line has four fields because the prepared run on the last row reaches column 3; its
  // empty middle cell appears as an empty field.
  EXPECT_EQ(read_file(dir / "compact.csv"),
            "текст,,общий,\n5,общий,,\n,,,\n,,текст,\n9,общий,,текст\n");
}

}  // namespace
}  // namespace zorvik::xlsx
