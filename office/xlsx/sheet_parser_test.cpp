// Reading a sheet by two parsers at once, or with the shortcut for the common shapes of
// rows and cells, gives what one parser reading token by token gives: the same cells in
// the same order, or the same failure.
#include "office/xlsx/sheet_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fs.h"
#include "office/xlsx/test_workbook.h"

namespace zorvik::xlsx {
namespace {

using testing::TestWorkbook;

// Every cell in the order it came, and how the read ended.
struct Outcome {
  // Compared as a whole vector, so two reads match only with the same cells in the same order.
  std::vector<std::string> cells;  // "row,column,type,text"
  // The what() text of the WorkbookError that ended the read, or empty when none was thrown.
  // Because Outcome compares it too, two reads of one broken sheet must fail with the same
  // message, not just both fail.
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

// Sink that turns each delivered cell into one string of the Outcome, so any two reads can be
// compared with ==.
class Record final : public CellSink {
 public:
  explicit Record(Outcome& out) : out_(out) {}
  void cell(std::uint32_t row, std::uint32_t column, ValueType type,
            std::string_view text) override {
    // The ValueType is cast to int so its value fits in the comparison string; only equality
    // between reads matters, never the number itself.
    out_.cells.push_back(std::to_string(row) + "," + std::to_string(column) + "," +
                         std::to_string(static_cast<int>(type)) + "," + std::string(text));
  }

 private:
  Outcome& out_;
};

// Reads the single sheet of the workbook at `path` into an Outcome. The tests pass 1 << 40 as
// `parallel_from` for a read by one parser, since no test file comes near that size, and 0 for a
// read split between two parsers. `shortcut` false makes the reader go token by token.
Outcome read(const fs::path& path, std::uint64_t parallel_from,
             std::optional<ColumnSpan> span = std::nullopt, bool shortcut = true) {
  Outcome out;
  // Only WorkbookError is caught. Any other exception escapes and fails the test instead of being
  // compared.
  try {
    WorkbookReader reader(
        path, ReadLimits{
                  .two_threads = true, .parallel_from_bytes = parallel_from, .shortcut = shortcut});
    Record sink(out);
    reader.read_cells(0, sink, span);
  } catch (const WorkbookError& e) {
    // Cells delivered before the failure stay in `out`, so a failing read is compared both by what
    // it gave so far and by its message.
    out.failure = e.what();
  }
  return out;
}

// Builds rows `from` to `to`, each with four cells: an inline string with an escaped ampersand, a
// number with style 1, a shared string, and an empty <c/>. For example, r = 7 gives "Иванов &amp;
// 7", 40007.5 and shared index 1. The shared index r % 3 stays in 0..2, within the three shared
// strings the tests register. With `numbered` false the r attribute is left out, so a row's number
// follows from its position.
std::string rows(int from, int to, bool numbered = true) {
  std::string xml;
  for (int r = from; r <= to; ++r) {
    const std::string n = std::to_string(r);
    xml += numbered ? "<row r=\"" + n + "\">" : "<row>";
    xml += "<c t=\"inlineStr\"><is><t>Иванов &amp; " + n + "</t></is></c><c s=\"1\"><v>" +
           std::to_string(40000 + r) + ".5</v></c><c t=\"s\"><v>" + std::to_string(r % 3) +
           "</v></c><c/></row>";
  }
  return xml;
}

TEST(TwoParsers, ReadLikeOneParser) {
  // A cell of unknown type "x", which the reader refuses. It is placed at row 250, past the middle
  // of a 300-row sheet.
  const std::string broken = "<row r=\"250\"><c t=\"x\"><v>1</v></c></row>";
  struct Case {
    const char* what;
    std::string sheet_data;
  };
  // Every case has about 300 rows, so the middle of the part lies among rows. The comment, CDATA
  // and open-element cases put markup across that middle, so a parser that starts there lands
  // inside something that is not rows.
  const Case cases[] = {
      {"numbered rows", rows(1, 300)},
      {"unnumbered rows: the second half cannot start alone", rows(1, 300, false)},
      {"numbered and unnumbered rows mixed", rows(1, 100) + rows(101, 200, false) + rows(201, 300)},
      {"a comment across the middle holding rows",
       rows(1, 100) + "<!--" + rows(101, 250) + "-->" + rows(251, 300)},
      {"a CDATA section across the middle holding rows",
       rows(1, 100) + "<![CDATA[" + rows(101, 250) + "]]>" + rows(251, 300)},
      {"empty rows and rows out of order",
       rows(1, 100) + "<row r=\"900\"/><row r=\"5\"></row>" + rows(101, 300)},
      {"a fault after the middle", rows(1, 249) + broken + rows(251, 300)},
      {"faults before and after the middle",
       rows(1, 10) + broken + rows(12, 249) + broken + rows(251, 300)},
      {"an element left open across the middle",
       rows(1, 140) + "<row r=\"141\"><c><v>1</v>" + rows(142, 300)},
  };
  // One temporary directory serves every case; each case overwrites the same book.xlsx.
  TempDir dir;
  for (const Case& c : cases) {
    TestWorkbook book;
    // Three shared strings and two cell formats: style 0 uses format 0 and style 1 uses built-in
    // format 14. The sheet part built here is then replaced wholesale by raw_part below.
    book.number_formats({0, 14}).shared_strings({"а", "б", "в"}).sheet("Лист1", c.sheet_data);
    // After the sheet data, a part may hold other elements named like rows.
    book.raw_part("xl/worksheets/sheet1.xml",
                  "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<dimension ref=\"A1:D300\"/><sheetData>" +
                      c.sheet_data +
                      "</sheetData><extLst><ext><row r=\"1\"/></ext></extLst></worksheet>");
    const fs::path path = dir.path() / "book.xlsx";
    book.write(path);
    // The reference outcome: one parser with the shortcut on.
    const Outcome one = read(path, std::uint64_t{1} << 40);
    // The same file with the threshold at 0, so two parsers share the part.
    const Outcome two = read(path, 0);
    EXPECT_EQ(two, one) << c.what;
    // One parser going token by token must also match the reference.
    EXPECT_EQ(read(path, std::uint64_t{1} << 40, std::nullopt, false), one) << c.what;
    // Limited to columns 1–2, the split read and the single read must still agree.
    EXPECT_EQ(read(path, 0, ColumnSpan{1, 2}), read(path, std::uint64_t{1} << 40, ColumnSpan{1, 2}))
        << c.what;
    // Expectations hang on the case names: a case whose name contains "fault" or "open" must fail,
    // and every other case must succeed. Renaming a case can silently flip what it checks.
    if (std::string(c.what).find("fault") == std::string::npos &&
        std::string(c.what).find("open") == std::string::npos) {
      EXPECT_TRUE(one.failure.empty()) << c.what << ": " << one.failure;
      // The comment and CDATA cases still leave 150 real rows, well above 100 cells. This lower
      // bound catches a read that ends early without reporting a failure.
      EXPECT_GE(one.cells.size(), 100u) << c.what;
    } else {
      EXPECT_FALSE(one.failure.empty()) << c.what;
    }
  }
}

// Sheet data of every shape the shortcut leaves to the scanner, alone and between rows of
// the common shapes, read both ways.
TEST(Shortcut, ReadsLikeTheScanner) {
  // Wraps a row in 253 nested <q> elements. This case is listed as one that must fail.
  const std::string deep = [] {
    std::string open, close;
    for (int k = 0; k < 253; ++k) open += "<q>", close += "</q>";
    return open + "<row r=\"150\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>" + close;
  }();
  struct Case {
    const char* what;
    std::string xml;  // rows, or what stands between them
    // Whether reading this case must end in a WorkbookError.
    bool fails;
  };
  const Case cases[] = {
      {"attributes of every spelling",
       "<row r='5' spans=\"1:3\" x14ac:dyDescent=\"0.25\"\n><c\tr = \"A5\" s='1' ><v>40000</v></c>"
       "<c r=\"B5\" t=\"str\" cm=\"1\"><f>A5</f><v>7</v></c><c r=\"c5\" t=\"b\"><v>1</v></c></row>",
       false},
      {"white space and text between tags",
       "\n  <row r=\"5\">\n    <c r=\"A5\"><v>1</v></c>\n  x<c r=\"B5\"><v>2</v></c></row>\n",
       false},
      {"end tags with blanks", "<row r=\"5\"><c r=\"A5\"><v>1</v ></c ><c><v>2</v></c></row >",
       false},
      {"prefixed elements",
       "<x:row r=\"5\" xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
       "<x:c r=\"A5\"><x:v>1</x:v></x:c><c><v>2</v></c></x:row>",
       false},
      {"namespace declarations on rows and cells",
       "<row r=\"5\" xmlns:a=\"urn:a\"><c r=\"A5\" xmlns=\"urn:b\"><v>1</v></c>"
       "<c xmlns:r=\"urn:r\" t=\"s\"><v>1</v></c></row>",
       false},
      {"comments, instructions and CDATA",
       "<row r=\"5\"><!-- c --><c r=\"A5\"><?pi x?><v>1</v></c><c "
       "t=\"inlineStr\"><is><t><![CDATA[<&>]]>"
       "</t></is></c><c t=\"str\"><v><![CDATA[a]]>b</v></c></row>",
       false},
      {"references, line ends and escapes in text",
       "<row r=\"5\"><c t=\"inlineStr\"><is><t>a &amp; &#1046;\r\nb_x000D_</t></is></c>"
       "<c t=\"str\"><v>&lt;\r</v></c><c><v>&#49;</v></c></row>",
       false},
      {"rich and phonetic text",
       "<row r=\"5\"><c t=\"inlineStr\"><is><r><t>a</t></r><r><t xml:space=\"preserve\"> b</t></r>"
       "<rPh sb=\"0\" eb=\"1\"><t>ふ</t></rPh></is></c><c t=\"inlineStr\"><is><t "
       "xml:space=\"preserve\">"
       " c </t></is></c></row>",
       false},
      {"empty and self-closing forms",
       "<row r=\"5\"/><row r=\"6\"></row><row><c/><c></c><c><v/></c><c><v></v></c>"
       "<c t=\"inlineStr\"><is><t/></is></c><c t=\"inlineStr\"><is/></c><c t=\"s\"><v/></c><c "
       "s=\"\"/>"
       "<c><v>1</v></c></row>",
       false},
      {"repeated attributes",
       "<row r=\"5\" r=\"7\"><c r=\"A5\" r=\"C9\" t=\"s\" t=\"n\"><v>3</v></c></row>", false},
      {"cells of every kind",
       "<row r=\"5\"><c t=\"d\"><v>2024-05-01T13:45:00</v></c><c t=\"e\"><v>#N/A</v></c>"
       "<c t=\"n\" s=\"1\"><v>0.5</v></c><c s=\"1\"><v>NaN</v></c><c><v> 24315.0 </v></c></row>",
       false},
      {"an unknown cell type", "<row r=\"5\"><c r=\"A5\"><v>1</v></c><c t=\"x\"><v>1</v></c></row>",
       true},
      {"a bad style index", "<row r=\"5\"><c r=\"A5\"><v>1</v></c><c s=\"-1\"><v>1</v></c></row>",
       true},
      {"a bad cell reference",
       "<row r=\"5\"><c r=\"A5\"><v>1</v></c><c r=\"XFE5\"><v>1</v></c></row>", true},
      {"a bad row number", "<row r=\"0\"><c><v>1</v></c></row>", true},
      {"attributes run together", "<row r=\"5\"><c r=\"A5\"s=\"1\"><v>1</v></c></row>", true},
      {"an attribute without quotes", "<row r=\"5\"><c r=A5><v>1</v></c></row>", true},
      {"'<' in an attribute", "<row r=\"5\"><c r=\"A<5\"><v>1</v></c></row>", true},
      {"a mismatched end tag", "<row r=\"5\"><c r=\"A5\"><v>1</v></x></row>", true},
      {"a shared string out of range", "<row r=\"5\"><c><v>1</v></c><c t=\"s\"><v>9</v></c></row>",
       true},
      {"a bad truth value", "<row r=\"5\"><c><v>1</v></c><c t=\"b\"><v>2</v></c></row>", true},
      {"an unknown reference", "<row r=\"5\"><c t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>",
       true},
      {"text that is not UTF-8", "<row r=\"5\"><c t=\"inlineStr\"><is><t>a\xC3(</t></is></c></row>",
       true},
      {"a number that is not UTF-8", "<row r=\"5\"><c><v>1\xFF</v></c></row>", false},
      {"a row left open", "<row r=\"5\"><c><v>1</v></c>", true},
      {"elements nested to the limit", deep, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // Each case is read alone and again between rows 1–3 and 200–202. The second form makes the
    // shortcut take common rows, hand the odd markup to the scanner, and then resume.
    for (const std::string& sheet_data : {c.xml, rows(1, 3) + c.xml + rows(200, 202)}) {
      TestWorkbook book;
      book.number_formats({0, 14}).shared_strings({"а", "б", "в"}).sheet("Лист1", sheet_data);
      const fs::path path = dir.path() / "book.xlsx";
      book.write(path);
      // The reference outcome: token by token, one parser.
      const Outcome by_tokens = read(path, std::uint64_t{1} << 40, std::nullopt, false);
      // With the shortcut on, the read must give the same cells and the same failure text.
      EXPECT_EQ(read(path, std::uint64_t{1} << 40), by_tokens) << c.what;
      EXPECT_EQ(read(path, std::uint64_t{1} << 40, ColumnSpan{1, 2}),
                read(path, std::uint64_t{1} << 40, ColumnSpan{1, 2}, false))
          << c.what;
      // The token reader must fail exactly for the cases marked `fails`.
      EXPECT_EQ(!by_tokens.failure.empty(), c.fails) << c.what << ": " << by_tokens.failure;
      // A case that should read must yield at least one cell, so a read that silently drops the
      // markup cannot pass.
      if (!c.fails) EXPECT_FALSE(by_tokens.cells.empty()) << c.what;
    }
  }
}

// Shared strings of every form, between items of the common form, read both ways.
TEST(Shortcut, ReadsSharedStringsLikeTheScanner) {
  // Eleven <si> contents of various forms. The fifth, <t/>, is empty text.
  const std::vector<std::string> items = {
      "<t>а</t>",
      "<t xml:space=\"preserve\"> б </t>",
      "<t>a &amp; b</t>",
      "<t>line\r\nend</t>",
      "<t/>",
      "<r><t>rich</t></r><r><t> text</t></r>",
      "<t>ふ</t><rPh sb=\"0\" eb=\"1\"><t>フ</t></rPh>",
      "<t>x_x000D_y</t>",
      "<t>_X0416_ and snake_case</t>",
      "<t><![CDATA[<cdata>]]></t>",
      "<t>г</t>",
  };
  std::string cells;
  // Cell i refers to shared string i, one cell per item in a single row.
  for (std::size_t i = 0; i < items.size(); ++i)
    cells += "<c t=\"s\"><v>" + std::to_string(i) + "</v></c>";
  TempDir dir;
  // The first pass adds nothing. The other two each insert one bad item, with invalid UTF-8 or an
  // unknown entity, that the read must refuse.
  for (const std::string& odd :
       {std::string(), std::string("<t>bad\xC3(</t>"), std::string("<t>unknown &nbsp;</t>")}) {
    std::vector<std::string> raw = items;
    // Inserting at position 5 shifts the later items. Every cell index 0–10 still stays within the
    // 12 items, so any failure comes from the bad item itself.
    if (!odd.empty()) raw.insert(raw.begin() + 5, odd);
    TestWorkbook book;
    book.raw_shared_strings(raw).sheet("Лист1", "<row r=\"1\">" + cells + "</row>");
    const fs::path path = dir.path() / "book.xlsx";
    book.write(path);
    const Outcome by_tokens = read(path, std::uint64_t{1} << 40, std::nullopt, false);
    EXPECT_EQ(read(path, std::uint64_t{1} << 40), by_tokens) << odd;
    // The read fails exactly when a bad item was inserted, even though no cell refers to that item
    // directly.
    EXPECT_EQ(by_tokens.failure.empty(), odd.empty()) << odd << by_tokens.failure;
    if (odd.empty()) EXPECT_EQ(by_tokens.cells.size(), items.size() - 1);  // <t/> is no cell
  }
}

}  // namespace
}  // namespace zorvik::xlsx
