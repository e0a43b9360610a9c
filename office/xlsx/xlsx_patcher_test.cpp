/*
 * Tests for the patcher: each test writes a fresh template workbook in a temporary directory in
 * SetUp, patches its sheet "Шаблон" into a target file, and checks the result in two ways.
 * read_target() reads cell values back through the project's WorkbookReader. target_sheet() parses
 * the raw sheet XML with pugixml, so parts outside the cells can be compared markup for markup
 * with the template. The target exists only after a patch succeeds, which the failure test relies
 * on.
 */
#include "office/xlsx/xlsx_patcher.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <pugixml.hpp>

#include "base/fs.h"
#include "office/xlsx/xlsx_reader.h"
#include "office/zip/zip_archive.h"

namespace zorvik::xlsx {
namespace {

// A workbook as a user keeps it: a list sheet first, the sheet to fill second, shared
// strings for the header, styles, a defined name, a validation list, a frozen header,
// column ranges with a style and a hidden column, a pre-styled empty cell, stale values.
const std::map<std::string, std::string> kTemplateParts = {
    {"[Content_Types].xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>)"},
    {"_rels/.rels",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
    {"xl/workbook.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Справочник" sheetId="1" r:id="rId1"/><sheet name="Шаблон" sheetId="2" r:id="rId2"/></sheets><definedNames><definedName name="Статусы">Справочник!$A$1:$A$2</definedName></definedNames></workbook>)"},
    {"xl/_rels/workbook.xml.rels",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
    {"xl/styles.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="@"/></numFmts><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="3"><xf/><xf fontId="1" applyFont="1"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>)"},
    {"xl/sharedStrings.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="4" uniqueCount="4"><si><t>Название документа</t></si><si><r><rPr><b/></rPr><t>Статус</t></r><r><t xml:space="preserve"> документа</t></r><rPh sb="0" eb="1"><t>фонетика</t></rPh></si><si><t>Оригинал</t></si><si><t>Дубликат</t></si></sst>)"},
    {"xl/worksheets/sheet1.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>2</v></c></row><row r="2"><c r="A2" t="s"><v>3</v></c></row></sheetData></worksheet>)"},
    {"xl/worksheets/sheet2.xml",
     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" mc:Ignorable="x14ac"><dimension ref="A1:B1"/><sheetViews><sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><cols><col min="1" max="4" width="12" style="2" customWidth="1"/><col min="6" max="7" width="9" hidden="1"/></cols><sheetData><row r="1" spans="1:2" ht="30" customHeight="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="B1" s="1" t="s"><v>1</v></c></row><row r="2" spans="1:5"><c r="B2" t="s"><v>2</v></c><c r="C2" s="2"/><c r="D2"><f>1+1</f><v>2</v></c><c r="E2" t="inlineStr"><is><t>старое</t></is></c></row>
<row r="5"><c r="A5" t="str"><v>тут формула</v></c></row></sheetData><dataValidations count="1"><dataValidation type="list" allowBlank="1" sqref="B2:B1000"><formula1>Статусы</formula1></dataValidation></dataValidations><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)"},
};

class PatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Source and target sit in the per-test temporary directory under non-ASCII names built from
    // UTF-8, so every test also goes through non-ASCII paths.
    source_ = dir_.path() / path_from_utf8("Шаблон.xlsx");
    target_ = dir_.path() / path_from_utf8("Итог.xlsx");
    ZipWriter writer(source_);
    // Entries in a fixed order, as a spreadsheet program writes them.
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                             "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/sharedStrings.xml",
                             "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
      writer.add(name, kTemplateParts.at(name), 6);
    writer.commit();
  }

  // One read-back cell, its type and text; the defaulted equality lets whole maps of cells be
  // compared in a single EXPECT_EQ.
  struct Read {
    ValueType type;
    std::string text;
    bool operator==(const Read&) const = default;
  };
  // The cells of sheet "Шаблон" of the target as the project's reader sees them, keyed
  // by their reference ("B2").
  std::map<std::string, Read> read_target() {
    struct Sink : CellSink {
      std::map<std::string, Read> cells;
      void cell(std::uint32_t row, std::uint32_t column, ValueType type,
                std::string_view text) override {
        // The reader reports zero-based positions, so both are shifted by one: row 1, column 1
        // becomes column_letters(2) "B" plus "2", that is "B2".
        cells[column_letters(column + 1) + std::to_string(row + 1)] = {type, std::string(text)};
      }
    } sink;
    WorkbookReader reader(target_);
    reader.read_cells(reader.sheet_index("Шаблон"), sink);
    return sink.cells;
  }

  // "Шаблон" is bound through rId2 to /xl/worksheets/sheet2.xml, an absolute target, so that entry
  // is its XML; EXPECT_TRUE is used because ASSERT_* cannot appear in a function that returns a
  // value.
  pugi::xml_document target_sheet() {
    ZipReader zip(target_);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(zip.read("xl/worksheets/sheet2.xml").c_str()));
    return doc;
  }

  // format_raw adds no indentation or line breaks, so two subtrees compare equal exactly when
  // their serialized markup is the same.
  static std::string xml_of(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
  }

  TempDir dir_;
  fs::path source_, target_;
};

// Covers each kind of edit: filling a styled empty cell, replacing a formula, clearing an inline
// string, clearing a cell that does not exist, adding a row between existing ones, and a text with
// runs of spaces and a line feed.
TEST_F(PatcherTest, WritesValuesAndKeepsEverythingElse) {
  SheetPatch patch;
  patch.set(2, 1, PatchValue::text("Удостоверение"));
  patch.set(2, 3, PatchValue::number(2024));         // the pre-styled empty cell
  patch.set(2, 4, PatchValue::text("без формулы"));  // replaces a formula
  patch.set(2, 5, PatchValue::empty());              // clears a stale value
  patch.set(3, 2, PatchValue::text("  два  пробела\nи строка"));
  patch.set(3, 3, PatchValue::number("72"));
  patch.set(3, 9, PatchValue::empty());  // nothing to clear: no cell appears
  patch.set(4, 1, PatchValue::text("ряд между"));
  // Taken before patching so the final check can prove the source file is byte for byte unchanged.
  const std::string source_bytes = read_file(source_);
  patch_workbook(source_, target_, "Шаблон", patch);

  // Untouched cells must read back too: B1 joins its two rich-text runs and leaves out the
  // phonetic text, and A5 keeps its cached formula string. E2 is absent because it was cleared,
  // and I9 because clearing created nothing.
  const std::map<std::string, Read> expected = {
      {"A1", {ValueType::Text, "Название документа"}},
      {"B1", {ValueType::Text, "Статус документа"}},
      {"A2", {ValueType::Text, "Удостоверение"}},
      {"B2", {ValueType::Text, "Оригинал"}},
      {"C2", {ValueType::Number, "2024"}},
      {"D2", {ValueType::Text, "без формулы"}},
      {"B3", {ValueType::Text, "  два  пробела\nи строка"}},
      {"C3", {ValueType::Number, "72"}},
      {"A4", {ValueType::Text, "ряд между"}},
      {"A5", {ValueType::Text, "тут формула"}},
  };
  EXPECT_EQ(read_target(), expected);

  // Every other entry is the same, in the same order.
  ZipReader source(source_), target(target_);
  // ASSERT stops the test here, since comparing entries one by one means little if the lists of
  // names or their order differ.
  ASSERT_EQ(target.names(), source.names());
  for (const auto& name : source.names())
    if (name != "xl/worksheets/sheet2.xml") {
      // Only the patched sheet may differ; styles, shared strings, the workbook with its defined
      // name and the list sheet must read back identical.
      EXPECT_EQ(target.read(name), source.read(name)) << name;
    }

  // Inside the sheet: the parts around the cells are untouched, a cell keeps its style,
  // rows stay in order.
  pugi::xml_document before;
  // The reference comes from the template string itself, which is exactly what SetUp wrote as
  // sheet2.xml.
  before.load_string(kTemplateParts.at("xl/worksheets/sheet2.xml").c_str());
  pugi::xml_document after = target_sheet();
  pugi::xml_node old_sheet = before.document_element(), new_sheet = after.document_element();
  // Frozen pane, row format with its x14ac attribute, the validation list and margins must survive
  // as the template has them.
  for (const char* part : {"sheetViews", "sheetFormatPr", "dataValidations", "pageMargins"})
    EXPECT_EQ(xml_of(new_sheet.child(part)), xml_of(old_sheet.child(part))) << part;
  // The mc:Ignorable attribute on the root must keep its x14ac prefix, because sheetFormatPr still
  // carries x14ac:dyDescent.
  EXPECT_STREQ(new_sheet.attribute("mc:Ignorable").value(), "x14ac");
  // child("row") is the first row: the header row 1, with its spans, custom height and
  // shared-string cells, is not patched and must stay as it was.
  EXPECT_EQ(xml_of(new_sheet.child("sheetData").child("row")),
            xml_of(old_sheet.child("sheetData").child("row")));
  pugi::xml_node c2 = new_sheet.select_node("sheetData/row[@r='2']/c[@r='C2']").node();
  // C2 now holds 2024 but keeps the style index it had as an empty cell.
  EXPECT_STREQ(c2.attribute("s").value(), "2");
  // Clearing a cell that never existed adds no element, and clearing E2 leaves no inline string
  // content behind.
  EXPECT_FALSE(new_sheet.select_node("sheetData/row/c[@r='I3']"));
  EXPECT_FALSE(new_sheet.select_node("sheetData/row/c[@r='E2']/is"));
  std::vector<std::string> rows;
  for (pugi::xml_node row : new_sheet.child("sheetData").children("row"))
    rows.push_back(row.attribute("r").value());
  // The new rows 3 and 4 go between 2 and 5, so the rows stay in ascending order.
  EXPECT_EQ(rows, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // The dimension is rewritten from the template's A1:B1 to cover the patched sheet.
  EXPECT_STREQ(new_sheet.child("dimension").attribute("ref").value(), "A1:E5");

  // The source is never changed.
  EXPECT_EQ(read_file(source_), source_bytes);
}

// Fitting runs over all texts after the patch, including header shared strings and old inline
// strings; fixed widths are applied afterwards and override fitted ones.
TEST_F(PatcherTest, FitsWidthsFromTextsThenAppliesFixedOnes) {
  SheetPatch patch;
  patch.set(2, 1, PatchValue::text("Удостоверение о повышении"));  // 25 characters
  patch.set(2, 6, PatchValue::number(123456789));                  // numbers count nothing
  patch.set(3, 8, PatchValue::text("Ё"));
  patch.fit_column_widths();
  patch.set_column_width(2, 50);
  patch.set_column_width(10, 30);
  patch_workbook(source_, target_, "Шаблон", patch);

  // extra joins the style and hidden attribute values; a missing attribute reads as an empty
  // string, so "2" means style 2 and not hidden, and "1" means hidden with no style.
  struct Col {
    std::string min, max, width, extra;
    bool operator==(const Col&) const = default;
  };
  std::vector<Col> cols;
  // The document outlives the loop: a temporary in the range expression would not.
  const pugi::xml_document sheet = target_sheet();
  for (pugi::xml_node col : sheet.document_element().child("cols").children("col"))
    cols.push_back({col.attribute("min").value(), col.attribute("max").value(),
                    col.attribute("width").value(),
                    std::string(col.attribute("style").value()) + col.attribute("hidden").value()});
  // The template's ranges 1–4 and 6–7 come back split into one <col> per column, each keeping its
  // range's style or hidden flag. Column 9 has no entry: it lies past the last used column 8 and
  // has no fixed width.
  const std::vector<Col> expected = {
      {"1", "1", "27", "2"},  // the longest text, 25 characters, + 2; style kept
      {"2", "2", "50", "2"},  // fixed; the fitted 18 ("Статус документа" + 2) replaced
      {"3", "3", "2", "2"},    // only a styled empty cell: 0 + 2
      {"4", "4", "2", "2"},    // the formula's cached number does not count
      {"5", "5", "8", ""},     // "старое" + 2; no <col> before
      {"6", "6", "2", "1"},    // a number only; still hidden
      {"7", "7", "2", "1"},    // empty, but before the last used column; still hidden
      {"8", "8", "3", ""},     // one Cyrillic letter is one character
      {"10", "10", "30", ""},  // fixed, past the last used column
  };
  EXPECT_EQ(cols, expected);
}

// Each text must survive encoding and the reader's decoding unchanged: a control character,
// escape-looking text in both cases, a tab (written as it is), CR LF (the CR is a control
// character and is escaped) and a too-short hex form.
TEST_F(PatcherTest, EscapesTextsXmlCannotCarry) {
  const std::string texts[] = {"a\x01b", "_x0041_", "_X0041_", "tab\there", "cr\r\nlf", "_x12_"};
  SheetPatch patch;
  for (std::uint32_t i = 0; i < std::size(texts); ++i)
    patch.set(10 + i, 1, PatchValue::text(texts[i]));
  patch_workbook(source_, target_, "Шаблон", patch);
  auto cells = read_target();
  for (std::uint32_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(cells["A" + std::to_string(10 + i)].text, texts[i]);
  // Only the first underscore is replaced, by _x005F_, so the rest is read back as literal text
  // and not as an escape.
  EXPECT_EQ(encode_escapes("_x0041_"), "_x005F_x0041_");
  // A stored number must read as a number as a whole; trailing words make it invalid.
  EXPECT_THROW(PatchValue::number("72 ч."), std::invalid_argument);
}

TEST_F(PatcherTest, Failures) {
  SheetPatch patch;
  patch.set(2, 1, PatchValue::text("x"));
  // The sheet name is not in the workbook, which has only "Справочник" and "Шаблон".
  EXPECT_THROW(patch_workbook(source_, target_, "Лист1", patch), SheetNotFound);
  EXPECT_THROW(patch_workbook(dir_.path() / path_from_utf8("нет.xlsx"), target_, "Шаблон", patch),
               FileSystemError);
  // A file that exists but is not a zip archive is a WorkbookError, not a FileSystemError.
  write_file_atomically(dir_.path() / path_from_utf8("текст.xlsx"), "not a zip");
  EXPECT_THROW(patch_workbook(dir_.path() / path_from_utf8("текст.xlsx"), target_, "Шаблон", patch),
               WorkbookError);
  // A target in a missing directory must fail with PathNotFound in particular; ADD_FAILURE marks
  // the case where no exception is thrown.
  try {
    patch_workbook(source_, dir_.path() / path_from_utf8("нет папки") / path_from_utf8("Итог.xlsx"),
                   "Шаблон", patch);
    ADD_FAILURE() << "no error";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.failure(), FsFailure::PathNotFound);
  }
  // The earlier failures used target_, and none of them left a file there.
  EXPECT_FALSE(fs::exists(target_));
  // Rows are numbered from 1, so row 0 is out of range.
  EXPECT_THROW(patch.set(0, 1, PatchValue::empty()), std::out_of_range);
  // 30 is 1×26 + 4, giving "A" then "D"; 16384 is the last column allowed, XFD.
  EXPECT_EQ(column_letters(30), "AD");
  EXPECT_EQ(column_letters(16384), "XFD");
}

}  // namespace
}  // namespace zorvik::xlsx
