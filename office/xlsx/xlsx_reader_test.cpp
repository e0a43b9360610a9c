/*
 * Tests the xlsx reader in two layers: the free functions that turn stored number text, date
 * serials, number-format ids and codes, `_xHHHH_` escapes and column letters into values, and
 * `WorkbookReader`, which opens a package, lists its sheets and hands each cell of a sheet to a
 * `CellSink`. The fixture builds each workbook with `TestWorkbook` and writes it into a temporary
 * directory. It then reads the first worksheet into `Collect`, whose map keyed by zero-based (row,
 * column) lets a test compare every cell handed out. Failure tests expect a `WorkbookError` or
 * `FileSystemError` and check its kind or message. The threading test compares reads made under
 * two `ReadLimits` settings.
 */
#include "office/xlsx/xlsx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>

#include <random>

#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "base/fs.h"
#include "office/xlsx/test_workbook.h"

namespace zorvik::xlsx {
namespace {

using testing::TestWorkbook;

// One cell as the sink received it; the defaulted equality lets `EXPECT_EQ` compare type and text
// together, so a number read as text fails.
struct Got {
  ValueType type;
  std::string text;
  bool operator==(const Got&) const = default;
};
using Cells = std::map<std::pair<std::uint32_t, std::uint32_t>, Got>;

// Sink that records every handed-out cell by zero-based position; a second call for the same
// position overwrites the first, so the map's size counts distinct positions.
class Collect : public CellSink {
 public:
  void cell(std::uint32_t row, std::uint32_t column, ValueType type,
            std::string_view text) override {
    // Copies the viewed text into an owned string so the map keeps it after the call returns; B2
    // is stored under {1, 1}.
    cells[{row, column}] = {type, std::string(text)};
  }
  Cells cells;
};

class XlsxReaderTest : public ::testing::Test {
 protected:
  // Every call with the default name writes over the same book.xlsx, so a reader still holding
  // that file must be gone before the next write.
  fs::path write(const TestWorkbook& book, const std::string& name = "book.xlsx") {
    fs::path path = dir_.path() / name;
    book.write(path);
    return path;
  }
  // Dereferences `first_worksheet()`, so the book must hold at least one worksheet; the reader is
  // destroyed on return, closing the file before any later write.
  Cells read(const TestWorkbook& book, std::optional<ColumnSpan> span = std::nullopt) {
    WorkbookReader reader(write(book));
    Collect sink;
    reader.read_cells(*reader.first_worksheet(), sink, span);
    return sink.cells;
  }
  TempDir dir_;
};

TEST(NumberText, WholeNumbersKeepTheirDigitsOthersReadBackExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"007", "7"},
      {"+5", "5"},
      {"-42", "-42"},
      {"12345678901", "12345678901"},
      {"12345678901234567890", "12345678901234567890"},
      {"1500.5", "1500.5"},
      // Whole numbers however spelled, up to 2^53 (Google Sheets writes "24315.0").
      {"1500.0", "1500"},
      {"24315.0", "24315"},
      {"2.4315E4", "24315"},
      {"1.0E+3", "1000"},
      {"-0.0", "0"},
      {"9007199254740992.0", "9007199254740992"},
      {"1E16", "1e+16"},
      {"0.1", "0.1"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"-2.5", "-2.5"},
      {"1E-5", "1e-05"},
      {"0.0001", "0.0001"},
      {"1.5E16", "1.5e+16"},
      {"123456789012345.6", "123456789012345.6"},
  };
  // Leading zeros, signs and `-0` normalise, and a whole value spelled with a fraction or exponent
  // prints as an integer: "2.4315E4" gives "24315". Values of 1e16 and above, or below 1e-4, print
  // in exponent form, as "1E-5" gives "1e-05".
  for (auto [stored, text] : cases) EXPECT_EQ(format_number(stored), text) << stored;
  // Empty text, words, infinities, overflow ("1e999"), a decimal comma, a doubled sign and hex all
  // give nullopt rather than a number.
  for (const char* bad : {"", "abc", "inf", "nan", "1e999", "1,5", "--1", "0x10"})
    EXPECT_EQ(format_number(bad), std::nullopt) << bad;
}

// Decimals of every length and scale give the shortest digits that read back as the same
// double, in positional form.
TEST(NumberText, DecimalsGiveTheirShortestDigits) {
  // Fixed seed, so every run checks the same 200000 strings.
  std::mt19937_64 random(7);
  auto digits = [&](std::size_t n) {
    std::string out;
    for (std::size_t d = 0; d < n; ++d) out += static_cast<char>('0' + random() % 10);
    return out;
  };
  for (int i = 0; i < 200000; ++i) {
    // Integer part of zero to nine random digits with its leading zeros stripped; an all-zero or
    // empty part becomes "0".
    std::string whole = digits(random() % 10);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty()) whole = "0";
    // One time in three the fraction starts with up to five zeros, then one to twelve random
    // digits, giving small values as well as long ones.
    const std::string fraction =
        std::string(random() % 3 == 0 ? random() % 6 : 0, '0') + digits(1 + random() % 12);
    const std::string stored = (random() % 4 == 0 ? "-" : "") + whole + "." + fraction;
    double value;
    std::from_chars(stored.data(), stored.data() + stored.size(), value);
    // Whole values and magnitudes under 1e-4 are skipped, since the first number test shows they
    // print without a fraction or in exponent form.
    if (value == std::floor(value) || std::fabs(value) < 1e-4) continue;
    char buf[64];
    // `to_chars` with fixed format and no precision writes the shortest digits that parse back to
    // the same double, which is the text `format_number` must match.
    auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
    ASSERT_EQ(format_number(stored), std::string(buf, end)) << stored;
  }
}

TEST(DateText, SerialsBecomeDatesByTheWorkbookDateSystem) {
  struct Case {
    double serial;
    bool date1904;
    std::optional<std::string> text;
  };
  // Serial 45296 is 2024-01-05 in the 1900 system; serial 60 maps to 28 February like 59 because
  // the 1900 system counts a day that never existed. 2958465 is the last serial accepted; serials
  // below 1 and negative ones give nullopt here.
  const Case cases[] = {
      {45296, false, "2024-01-05 00:00:00"},
      {45296 + (13 * 60 + 45) / 1440.0, false, "2024-01-05 13:45:00"},
      {45296 + (13 * 3600 + 45 * 60 + 0.5) / 86400.0, false, "2024-01-05 13:45:00.500000"},
      // Fifteen significant digits: the time of day rounds to the millisecond.
      {40423.5731712963, false, "2010-09-02 13:45:22"},
      {1, false, "1900-01-01 00:00:00"},
      {59, false, "1900-02-28 00:00:00"},
      {60, false, "1900-02-28 00:00:00"},  // the phantom 29 February 1900
      {60.5, false, "1900-02-28 12:00:00"},
      {61, false, "1900-03-01 00:00:00"},
      {std::nextafter(2.0, 0.0), false, "1900-01-02 00:00:00"},  // rounds up to midnight
      {2958465, false, "9999-12-31 00:00:00"},
      {2958466, false, std::nullopt},
      {0.5, false, std::nullopt},
      {-3, false, std::nullopt},
      {1, true, "1904-01-02 00:00:00"},
      {45296 - 1462, true, "2024-01-05 00:00:00"},
  };
  // The 1904 system is 1462 days behind, so 45296 - 1462 with `date1904` set lands on the same day
  // as 45296 without it.
  for (const Case& c : cases)
    EXPECT_EQ(format_date_serial(c.serial, c.date1904), c.text) << c.serial;
}

TEST(DateFormats, BuiltInIdsAndCustomCodes) {
  // Built-in ids 14–22, 27–36 and 45–47, 50–58 count as dates; their neighbours and 164, the first
  // custom id, do not.
  for (int id : {14, 17, 22, 27, 36, 45, 47, 50, 58}) EXPECT_TRUE(is_date_format_id(id)) << id;
  for (int id : {0, 1, 2, 10, 13, 23, 26, 37, 44, 48, 49, 59, 164})
    EXPECT_FALSE(is_date_format_id(id)) << id;
  // A code is a date when day, month, year, hour or second letters appear outside quotes, escapes
  // and bracketed colour or locale prefixes. Elapsed forms like "[h]" also count.
  for (const char* code : {"dd.mm.yyyy", "DD/MM/YY", "[h]:mm", "[mm]:ss", "mm:ss", "h:mm AM/PM",
                           "[$-F800]dddd, mmmm dd, yyyy", "[Red][$-419]d mmm", "yyyy\"г.\""})
    EXPECT_TRUE(is_date_format_code(code)) << code;
  // Letters only inside quotes ("руб.", "шт."), behind a backslash (`\d`), in a condition or
  // locale bracket, or in "General" do not make a date.
  for (const char* code :
       {"General", "0.00", "0.00E+00", "[Red]0.00;[Blue]-0.00", "@", "#,##0 \"руб.\"", "0\" шт.\"",
        "\\d0", "_-* #,##0_-", "[>100]0;0", "[$-419]General", "0000"})
    EXPECT_FALSE(is_date_format_code(code)) << code;
}

TEST(Escapes, DecodeCodeUnitsAndLeaveOtherTextAlone) {
  // `_x000D_` decodes to a carriage return between the neighbouring text.
  EXPECT_EQ(decode_escapes("a_x000D_b"), "a\rb");
  // `_x005F_` is an escaped underscore, so the `_x0041_` after it stays literal text instead of
  // decoding to a letter.
  EXPECT_EQ(decode_escapes("_x005F_x0041_"), "_x0041_");
  EXPECT_EQ(decode_escapes("_x0410__x0411_"), "АБ");
  // A high and low surrogate escape in sequence join into one four-byte UTF-8 character.
  EXPECT_EQ(decode_escapes("_xD83D__xDE00_"), "\xF0\x9F\x98\x80");
  // Truncated, non-hex, unclosed and lone-surrogate forms are copied through unchanged.
  for (const char* same : {"_x00", "_xZZZZ_", "x000D_", "_x000D", "snake_x_case", "_xD83D_"})
    EXPECT_EQ(decode_escapes(same), same);
}

TEST(ColumnSpanText, Parses) {
  // Letters map to zero-based columns, A to 0.
  EXPECT_EQ(ColumnSpan::parse("A:B").first, 0u);
  EXPECT_EQ(ColumnSpan::parse("A:B").last, 1u);
  // A single column is accepted in either letter case and gives first equal to last.
  EXPECT_EQ(ColumnSpan::parse("c").last, 2u);
  // Ends given in reverse order are put in order, so "AA:Z" starts at Z (25).
  EXPECT_EQ(ColumnSpan::parse("AA:Z").first, 25u);
  // XFD is the last column, 16383; XFE and four letters throw, as do digits, a missing end and a
  // dash separator.
  EXPECT_EQ(ColumnSpan::parse("XFD").first, 16383u);
  for (const char* bad : {"", ":", "A:", "1:2", "XFE", "A-B", "ABCD"})
    EXPECT_THROW(ColumnSpan::parse(bad), std::invalid_argument) << bad;
}

// Every stored cell form and the text it reads as; nullopt: the cell is missing.
TEST_F(XlsxReaderTest, CellForms) {
  struct Case {
    const char* cell;  // the <c> element, at B2
    std::optional<Got> want;
  };
  using T = ValueType;
  // Index 1 is an empty shared string and yields no cell; index 4 shows "\r\n" kept as written and
  // `_x000D_` decoded. Non-finite or unparsable `<v>` text is handed out as text, while error
  // cells, empty formula results and formulas without a cached value are not handed out at all.
  const Case cases[] = {
      {R"(<c r="B2" t="s"><v>0</v></c>)", Got{T::Text, "ФИО"}},
      {R"(<c r="B2" t="s"><v>1</v></c>)", std::nullopt},  // empty text
      {R"(<c r="B2" t="s"><v>2</v></c>)", Got{T::Text, " "}},
      {R"(<c r="B2" t="s"><v>3</v></c>)", Got{T::Text, "Иванов Иван"}},  // rich text runs
      {R"(<c r="B2" t="s"><v>4</v></c>)", Got{T::Text, "строка1\nстрока2\r"}},
      {R"(<c r="B2" t="s"><v>5</v></c>)", Got{T::Text, "0012"}},
      {R"(<c r="B2" t="inlineStr"><is><t>a &amp; &lt;b&gt;</t></is></c>)", Got{T::Text, "a & <b>"}},
      {R"(<c r="B2" t="inlineStr"><is><r><t>x</t></r><r><t xml:space="preserve"> y</t></r></is></c>)",
       Got{T::Text, "x y"}},
      {R"(<c r="B2" t="inlineStr"><is><t></t></is></c>)", std::nullopt},
      {R"(<c r="B2" t="inlineStr"><is><t>Петрова_x000D_</t></is></c>)", Got{T::Text, "Петрова\r"}},
      {R"(<c r="B2" t="inlineStr"><is><t xml:space="preserve"> Иванов </t></is></c>)",
       Got{T::Text, " Иванов "}},
      {R"(<c r="B2" t="inlineStr"><is><t xml:space="default">x</t></is></c>)", Got{T::Text, "x"}},
      {R"(<c r="B2" t="inlineStr"><is><t>x</t><rPh><t>y</t></rPh></is></c>)", Got{T::Text, "x"}},
      {R"(<c r="B2" t="inlineStr"><is><t><![CDATA[<raw>]]></t></is></c>)", Got{T::Text, "<raw>"}},
      {R"(<c r="B2"><v>12345678901</v></c>)", Got{T::Number, "12345678901"}},
      {R"(<c r="B2" t="n"><v>0.1</v></c>)", Got{T::Number, "0.1"}},
      {R"(<c r="B2" s="3"><v>12</v></c>)", Got{T::Number, "12"}},  // shown as 0012
      {R"(<c r="B2" s="1"><v>45296</v></c>)", Got{T::Date, "2024-01-05 00:00:00"}},
      {R"(<c r="B2" s="2"><v>45296.5</v></c>)", Got{T::Date, "2024-01-05 12:00:00"}},
      {R"(<c r="B2" s="4"><v>45296</v></c>)", Got{T::Date, "2024-01-05 00:00:00"}},  // custom
      {R"(<c r="B2" s="5"><v>1.5</v></c>)", Got{T::Date, "1900-01-01 12:00:00"}},    // [h]:mm
      {R"(<c r="B2" s="2"><v>0.5</v></c>)", Got{T::Date, "12:00:00"}},  // below 1: a time
      {R"(<c r="B2" s="5"><v>0.75</v></c>)", Got{T::Date, "18:00:00"}},
      {R"(<c r="B2" s="1"><v>0</v></c>)", Got{T::Date, "00:00:00"}},
      {R"(<c r="B2" s="1"><v>-1</v></c>)", Got{T::Number, "-1"}},
      {R"(<c r="B2" t="n"><v>72.0</v></c>)", Got{T::Number, "72"}},
      {R"(<c r="B2" s=""><v>5</v></c>)", Got{T::Number, "5"}},  // an empty style attribute
      // What no finite number is reads as the stored text.
      {R"(<c r="B2"><v>NaN</v></c>)", Got{T::Text, "NaN"}},
      {R"(<c r="B2" t="n"><v>inf</v></c>)", Got{T::Text, "inf"}},
      {R"(<c r="B2"><v>1e309</v></c>)", Got{T::Text, "1e309"}},
      {R"(<c r="B2"><v>1,5</v></c>)", Got{T::Text, "1,5"}},
      {R"(<c r="B2" s="1"><v>12abc</v></c>)", Got{T::Text, "12abc"}},
      {R"(<c r="B2" t="s"><v/></c>)", std::nullopt},  // a shared string without an index
      {R"(<c r="B2" s="6"><v>45296</v></c>)", Got{T::Number, "45296"}},  // quoted "d"
      {R"(<c r="B2" t="d"><v>2024-01-05T13:45:00Z</v></c>)", Got{T::Date, "2024-01-05 13:45:00"}},
      {R"(<c r="B2" t="b"><v>1</v></c>)", Got{T::Boolean, "True"}},
      {R"(<c r="B2" t="b"><v>0</v></c>)", Got{T::Boolean, "False"}},
      {R"(<c r="B2" t="e"><v>#N/A</v></c>)", std::nullopt},
      {R"(<c r="B2" t="e"><f>1/0</f><v>#DIV/0!</v></c>)", std::nullopt},
      {R"(<c r="B2" t="str"><f>A1&amp;"x"</f><v>ax</v></c>)", Got{T::Text, "ax"}},
      {R"(<c r="B2" t="str"><f>""</f><v></v></c>)", std::nullopt},
      {R"(<c r="B2"><f>1+1</f><v>2</v></c>)", Got{T::Number, "2"}},
      {R"(<c r="B2" t="b"><f>TRUE()</f><v>1</v></c>)", Got{T::Boolean, "True"}},
      {R"(<c r="B2"><f>1+1</f></c>)", std::nullopt},  // formula without a cached result
      {R"(<c r="B2" s="1"/>)", std::nullopt},         // a style and nothing else
      {R"(<c r="B2" t="s"><v>6</v></c>)", Got{T::Text, "a\r_x0041_"}},
  };
  // Each case gets a fresh workbook whose single row 2 holds only the cell under test.
  auto book_with = [](const std::string& cell) {
    TestWorkbook book;
    // Shared-string items in index order, given as raw XML so rich runs, phonetic `rPh` runs and
    // `xml:space` can be tested.
    book.raw_shared_strings(
            {"<t>ФИО</t>", "<t/>", R"(<t xml:space="preserve"> </t>)",
             R"(<r><rPr><b/></rPr><t>Иванов</t></r><r><t xml:space="preserve"> Иван</t></r>)"
             R"(<rPh sb="0" eb="1"><t>イ</t></rPh>)",
             "<t>строка1\r\nстрока2_x000D_</t>", "<t>0012</t>", "<t>a_x000D__x005F_x0041_</t>"})
        // xf 3 → "0000", 4 → a custom date, 5 → elapsed hours, 6 → a quoted "d".
        .number_formats({0, 14, 22, 164, 165, 166, 167},
                        {{164, "0000"}, {165, "dd/mm/yyyy;@"}, {166, "[h]:mm"}, {167, "0\"d\""}})
        .sheet("S", "<row r=\"2\">" + cell + "</row>");
    return book;
  };
  // A wanted cell must be the only one and sit at {1, 1}, the zero-based form of B2; nullopt means
  // nothing reaches the sink.
  for (const Case& c : cases) {
    Cells cells = read(book_with(c.cell));
    if (c.want) {
      ASSERT_EQ(cells.size(), 1u) << c.cell;
      EXPECT_EQ(cells.begin()->first, std::make_pair(1u, 1u)) << c.cell;
      EXPECT_EQ(cells.begin()->second, *c.want) << c.cell;
    } else {
      EXPECT_TRUE(cells.empty()) << c.cell;
    }
  }
}

// Entries named with Windows' separators ("xl\\worksheets\\sheet1.xml") are the parts
// they mean.
TEST_F(XlsxReaderTest, EntriesNamedWithBackslashesAreTheirParts) {
  TestWorkbook book;
  book.shared_strings({"ФИО"}).sheet(
      "Лист1", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>7</v></c></row>");
  const fs::path path = dir_.path() / "backslashes.xlsx";
  {
    // The scope ensures the zip is committed and closed before the reader opens it.
    ZipWriter zip(path);
    for (const auto& [name, bytes] : book.parts()) {
      std::string windows_name = name;
      // Every forward slash in the entry name becomes a backslash, including those inside the
      // relationship and content-type part names.
      std::replace(windows_name.begin(), windows_name.end(), '/', '\\');
      zip.add(windows_name, bytes);
    }
    zip.commit();
  }
  // Both the sheet list and the cell read must resolve the backslash names.
  EXPECT_EQ(list_sheet_names(path), std::vector<std::string>{"Лист1"});
  WorkbookReader reader(path);
  Collect sink;
  reader.read_cells(*reader.first_worksheet(), sink);
  ASSERT_EQ(sink.cells.size(), 2u);
  EXPECT_EQ(sink.cells.at({0, 0}).text, "ФИО");
  EXPECT_EQ(sink.cells.at({0, 1}).text, "7");
}

// A part declared ISO-8859-1 reads as the Latin-1 it holds; a package naming two entries
// alike is damaged, since which one is meant is open.
TEST_F(XlsxReaderTest, Latin1PartsAndTwinEntries) {
  TestWorkbook book;
  // The byte `\xE9` is not valid UTF-8 on its own, so the read only succeeds if the declared
  // ISO-8859-1 encoding is honoured.
  book.raw_part("xl/worksheets/sheet1.xml",
                "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>S\xE9rie</t></is></c></row>"
                "</sheetData></worksheet>")
      .sheet("Лист1", "");
  EXPECT_EQ(read(book).at({0, 0}).text, "Série");

  const fs::path twins = dir_.path() / "twins.xlsx";
  {
    ZipWriter zip(twins);
    for (const auto& [name, bytes] : TestWorkbook().sheet("Лист1", "").parts())
      zip.add(name, bytes);
    // A name one letter off lets the writer accept both entries; the byte patch below makes them
    // equal.
    zip.add("xl/worksheets/sheet1.xmX", "<worksheet/>");
    zip.commit();
  }
  // The writer names each entry once; the second name is made the first's afterwards
  // (names are not under the checksums).
  std::string bytes;
  {
    std::ifstream in(twins, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Index 9 of "sheet1.xmX" is the final letter; every occurrence is patched, covering each place
  // the archive stores the name, and the loop ends when none is left.
  for (std::size_t at; (at = bytes.find("sheet1.xmX")) != std::string::npos;) bytes[at + 9] = 'l';
  std::ofstream(twins, std::ios::binary) << bytes;
  // The constructor itself must reject the package; reaching `FAIL` means it opened.
  try {
    WorkbookReader reader(twins);
    FAIL() << "read";
  } catch (const WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find("two entries are named 'xl/worksheets/sheet1.xml'"),
              std::string::npos)
        << e.what();
  }
}

// A cell stored as ISO 8601 text (t="d", as Strict files and some writers store dates)
// reads as its twin stored as a serial with a date or time format.
TEST_F(XlsxReaderTest, IsoDatedCellsReadAsTheirSerialTwins) {
  struct Case {
    const char* iso;
    const char* serial;  // of the same moment, in a cell of format 22 (date and time)
  };
  const Case cases[] = {
      {"2024-05-01", "45413"},
      {"2024-05-01T13:45:00", "45413.572916666664"},
      {"2024-05-01T13:45:00.5Z", "45413.57292245370"},
      {"2024-05-01T23:59:59.9999", "45414"},  // rounds to the next day, as the serial does
      {"1899-12-30T11:00:00", "0.4583333333333333"},
      {"10:59:59.9999999999984025", "0.4583333333333333"},
      {"08:30", "0.3541666666666667"},
      {"PT0H11M0.000S", "0.007638888888888889"},
      // Durations of a day or more count days as serials do, Excel's 1900-02-29 included.
      {"PT24H0M0.000S", "1"},
      {"PT1416H", "59"},
      {"P60D", "60"},
      {"PT1512H30M", "63.020833333333336"},
  };
  // A1 holds the ISO text and B1 the serial under format 22 (xf 1), so both must print the same
  // text and A1 must be typed as a date.
  for (const Case& c : cases) {
    TestWorkbook book;
    book.number_formats({0, 22}).sheet("S", std::string("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>") +
                                                c.iso + "</v></c><c r=\"B1\" s=\"1\"><v>" +
                                                c.serial + "</v></c></row>");
    Cells cells = read(book);
    ASSERT_EQ(cells.size(), 2u) << c.iso;
    EXPECT_EQ(cells.at({0, 0}).text, cells.at({0, 1}).text) << c.iso;
    EXPECT_EQ(cells.at({0, 0}).type, ValueType::Date) << c.iso;
  }
  // What is no ISO value stays the text it is.
  for (const char* text : {"2024-02-30", "25:00", "PT", "P1Y", "сегодня"}) {
    TestWorkbook book;
    book.number_formats({0, 22}).sheet(
        "S", std::string("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>") + text + "</v></c></row>");
    Cells cells = read(book);
    ASSERT_EQ(cells.size(), 1u) << text;
    EXPECT_EQ(cells.at({0, 0}).text, text);
    EXPECT_EQ(cells.at({0, 0}).type, ValueType::Text) << text;
  }
}

TEST_F(XlsxReaderTest, Date1904System) {
  TestWorkbook book;
  // 43834 is 45296 - 1462, so with `date1904` set it must print the same day as 45296 does in the
  // 1900 system.
  book.number_formats({0, 14}).date1904().sheet(
      "S", R"(<row r="1"><c r="A1" s="1"><v>43834</v></c></row>)");
  EXPECT_EQ(read(book).at({0, 0}).text, "2024-01-05 00:00:00");
}

// Files written by Excel 2013 and later repeat workbookPr in an extension list.
TEST_F(XlsxReaderTest, ExtensionListsDoNotOverrideTheMainElements) {
  TestWorkbook book;
  book.number_formats({0, 14}).date1904().sheet(
      "S", R"(<row r="1"><c r="A1" s="1"><v>43834</v></c></row>)");
  // The extension list carries its own `workbookPr` and a `ghost` sheet in another namespace;
  // neither may change `date1904` or the sheet count.
  std::string workbook =
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<workbookPr date1904="1"/><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets>)"
      R"(<extLst><ext uri="{140A7794-F4FE-4FCA-8B2F-D2D4A3C8D7C3}" )"
      R"(xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">)"
      R"(<x15:workbookPr chartTrackingRefBase="1"/><x15:sheet name="ghost"/></ext></extLst></workbook>)";
  book.raw_part("xl/workbook.xml", workbook);
  {
    // Closed before the file is written again: Windows replaces no file that is open.
    WorkbookReader reader(write(book));
    EXPECT_TRUE(reader.date1904());
    EXPECT_EQ(reader.sheets().size(), 1u);
  }
  EXPECT_EQ(read(book).at({0, 0}).text, "2024-01-05 00:00:00");
}

// What spreadsheet programs open although it bends the format.
TEST_F(XlsxReaderTest, ToleratedPackageForms) {
  // Encodes UTF-8 text as UTF-16 with a byte-order mark: FF FE for little-endian, FE FF for
  // big-endian.
  auto utf16 = [](const std::string& utf8, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {  // the fixtures below are ASCII and Cyrillic
      unsigned char c = static_cast<unsigned char>(utf8[i]);
      // Handles only one- and two-byte UTF-8: a two-byte sequence keeps 5 bits of the lead byte
      // and 6 of the next, so "И" (D0 98) becomes 0x418.
      char16_t u = c < 0x80 ? c : static_cast<char16_t>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
      i += c < 0x80 ? 1 : 2;
      units.push_back(u);
    }
    // Each code unit is written low byte first or high byte first per the chosen order.
    for (char16_t u : units) {
      char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
  };
  for (bool little : {true, false}) {
    TestWorkbook book;
    // Builds the normal book first, then swaps its shared-strings part for the UTF-16 form of the
    // same content.
    book.shared_strings({"Иванов"}).sheet("S", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)");
    book.raw_part("xl/sharedStrings.xml",
                  utf16(R"(<?xml version="1.0" encoding="UTF-16"?>)"
                        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                        R"(<si><t>Иванов</t></si></sst>)",
                        little));
    EXPECT_EQ(read(book).at({0, 0}).text, "Иванов") << little;
  }
  // The relationship names the part in other letter case than the zip entry.
  TestWorkbook cased;
  cased.shared_strings({"Петров"}).sheet("S", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)");
  std::string strings = cased.parts().at("xl/sharedStrings.xml");
  // The part is emptied, which the damaged-package cases use to make a part missing, and re-added
  // under a differently cased entry name, so only a case-insensitive lookup finds it.
  cased.raw_part("xl/sharedStrings.xml", "").raw_part("xl/SharedStrings.XML", strings);
  EXPECT_EQ(read(cased).at({0, 0}).text, "Петров");
}

// One huge shared string used by many cells must not make the read copy it into each.
TEST_F(XlsxReaderTest, TextHandedOutIsBounded) {
  std::string rows;
  for (int r = 1; r <= 200; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
            "\" t=\"s\"><v>0</v></c></row>";
  TestWorkbook book;
  // 200 cells all point at one 1 MiB shared string, 200 MiB in total if each were copied.
  book.shared_strings({std::string(1 << 20, 'x')}).sheet("S", rows);
  // The text bound is 64 MiB, exactly 64 copies of the string, so the read must fail with at most
  // 64 cells delivered.
  WorkbookReader reader(write(book), ReadLimits{.max_text_size = std::uint64_t{64} << 20});
  Collect sink;
  try {
    reader.read_cells(0, sink);
    FAIL() << "read " << sink.cells.size() << " cells";
  } catch (const WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    EXPECT_LE(sink.cells.size(), 64u);
  }
}

TEST_F(XlsxReaderTest, PositionsWithoutReferencesAndColumnSpans) {
  TestWorkbook book;
  // Rows and cells without r follow the previous ones; a style-only cell counts a place.
  book.sheet("S",
             R"(<row><c><v>1</v></c><c s="0"/><c><v>3</v></c></row>)"
             R"(<row r="5"><c r="C5"><v>4</v></c><c><v>5</v></c></row><row><c><v>6</v></c></row>)");
  // The first row has no r and becomes row 0; its cells fill A, B (style-only, not reported) and
  // C. D5 follows C5, and the unnumbered row after row 5 is row 6 (index 5), giving five reported
  // cells.
  Cells all = read(book);
  EXPECT_EQ(all.size(), 5u);
  EXPECT_EQ(all.at({0, 2}).text, "3");
  EXPECT_EQ(all.at({4, 3}).text, "5");
  EXPECT_EQ(all.at({5, 0}).text, "6");
  // With a span, columns are renumbered from its first column: C becomes 0, so "3" is at {0, 0}
  // and "5" at D5 is at {4, 1}.
  Cells span = read(book, ColumnSpan::parse("C:D"));
  EXPECT_EQ(span.size(), 3u);
  EXPECT_EQ(span.at({0, 0}).text, "3");
  EXPECT_EQ(span.at({4, 1}).text, "5");
}

TEST_F(XlsxReaderTest, SheetListFollowsWorkbookOrderAndKinds) {
  TestWorkbook book;
  // Order is chart sheet, hidden worksheet, empty worksheet; the .xlsm name checks that the
  // extension does not decide whether the file is read.
  book.chart_sheet("Диаграмма")
      .sheet("Скрытый", R"(<row r="1"><c r="A1"><v>1</v></c></row>)", "hidden")
      .sheet("Лист2", "");
  fs::path path = write(book, "book.xlsm");
  WorkbookReader reader(path);
  ASSERT_EQ(reader.sheets().size(), 3u);
  EXPECT_EQ(reader.sheets()[0].kind, SheetKind::Chartsheet);
  EXPECT_TRUE(reader.sheets()[1].hidden);
  // The chart sheet is skipped, and a hidden worksheet still counts as the first worksheet.
  EXPECT_EQ(reader.first_worksheet(), 1u);
  EXPECT_EQ(reader.sheet_index("Лист2"), 2u);
  EXPECT_EQ(list_sheet_names(path), (std::vector<std::string>{"Диаграмма", "Скрытый", "Лист2"}));
  try {
    // Sheet lookup compares names exactly, so a lowercase first letter is not found and the thrown
    // error names the sheet asked for.
    reader.sheet_index("лист2");
    FAIL();
  } catch (const SheetNotFound& e) {
    EXPECT_EQ(e.kind(), "SheetNotFound");
    EXPECT_EQ(e.sheet(), "лист2");
  }
  Collect none;
  // Reading a chart sheet by index succeeds and hands out nothing.
  reader.read_cells(0, none);  // a chart sheet has no cells
  EXPECT_TRUE(none.cells.empty());
}

TEST_F(XlsxReaderTest, WorkbookPartFoundThroughRelationships) {
  TestWorkbook book;
  book.sheet("S", R"(<row r="1"><c r="A1"><v>7</v></c></row>)");
  auto parts = book.parts();
  // A package whose parts live elsewhere, with prefixed element names.
  TestWorkbook moved;
  // The root relationship points at an absolute `/book/main.xml`, element names carry an `x:`
  // prefix, and relationship types use the purl.oclc.org form. The sheet target `../Data/One.XML`
  // resolves against `book/` and differs in case from the stored `data/one.xml`.
  moved
      .raw_part(
          "_rels/.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument" Target="/book/main.xml"/></Relationships>)")
      .raw_part(
          "book/main.xml",
          R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets><x:sheet name="Один" sheetId="1" r:id="a"/></x:sheets></x:workbook>)")
      .raw_part(
          "book/_rels/main.xml.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="a" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet" Target="../Data/One.XML"/></Relationships>)")
      .raw_part(
          "data/one.xml",
          R"(<x:worksheet xmlns:x="m"><x:sheetData><x:row r="1"><x:c r="A1"><x:v>7</x:v></x:c></x:row></x:sheetData></x:worksheet>)");
  Cells cells = read(moved);
  EXPECT_EQ(cells.at({0, 0}).text, "7");
}

TEST_F(XlsxReaderTest, MissingFileIsAFileSystemError) {
  try {
    // A missing path is reported as a file-system failure, not as a damaged workbook.
    WorkbookReader reader(dir_.path() / path_from_utf8("нет.xlsx"));
    FAIL();
  } catch (const FileSystemError& e) {
    EXPECT_EQ(e.failure(), FsFailure::PathNotFound);
  }
}

// Damaged and hostile packages: each must fail as BadWorkbook, quickly and without crashing.
TEST_F(XlsxReaderTest, DamagedWorkbooksAreBadWorkbook) {
  const std::string sheet_part = "xl/worksheets/sheet1.xml";
  auto with_sheet = [&](const std::string& xml) {
    TestWorkbook book;
    book.sheet("S", "").raw_part(sheet_part, xml);
    return book;
  };
  auto sheet_data = [&](const std::string& rows) {
    return with_sheet("<worksheet><sheetData>" + rows + "</sheetData></worksheet>");
  };
  // 300 nested elements, past the depth the reader must accept.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  // Each case damages one thing: malformed XML, a DOCTYPE with entity expansion, an undefined
  // entity, an invalid UTF-8 byte, or an out-of-range position. Others are a shared-string index
  // with no table, an unknown cell type, a missing part, or a workbook part with the wrong root.
  const std::pair<const char*, TestWorkbook> cases[] = {
      {"mismatched tags", with_sheet("<worksheet><sheetData></sheet></worksheet>")},
      {"unterminated", with_sheet("<worksheet><sheetData><row>")},
      {"two roots", with_sheet("<worksheet/><worksheet/>")},
      {"no root", with_sheet("<?xml version=\"1.0\"?>")},
      {"text outside root", with_sheet("<worksheet/>junk")},
      {"unquoted attribute", sheet_data("<row r=1/>")},
      {"unknown entity",
       sheet_data("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>")},
      {"entity bomb",
       with_sheet(
           R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;">]><worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>)")},
      {"deep nesting", with_sheet("<worksheet>" + deep + "</worksheet>")},
      {"bad UTF-8",
       sheet_data("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xD0</t></is></c></row>")},
      {"column past XFD", sheet_data("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")},
      {"row past 1048576", sheet_data("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")},
      {"row 0", sheet_data("<row r=\"0\"/>")},
      {"shared string out of range",
       sheet_data("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")},
      {"unknown cell type", sheet_data("<row r=\"1\"><c r=\"A1\" t=\"q\"><v>0</v></c></row>")},
      {"sheet part missing", TestWorkbook().sheet("S", "").raw_part(sheet_part, "")},
      {"workbook part missing", TestWorkbook().sheet("S", "").raw_part("xl/workbook.xml", "")},
      {"not a workbook", TestWorkbook().raw_part("xl/workbook.xml", "<document/>")},
  };
  // The read of sheet 0 is part of each attempt, since several faults live in the sheet part and
  // may surface only when cells are read.
  for (const auto& [what, book] : cases) {
    try {
      WorkbookReader reader(write(book));
      Collect sink;
      reader.read_cells(0, sink);
      ADD_FAILURE() << what << ": read without failure";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.kind(), "BadWorkbook") << what;
    }
  }
}

TEST_F(XlsxReaderTest, FilesThatAreNoZipOrAreCutShortAreBadWorkbook) {
  fs::path text = dir_.path() / "text.xlsx";
  // A text file and an empty file have no zip structure at all.
  std::ofstream(text) << "ФИО;Дата\n";
  fs::path empty = dir_.path() / "empty.xlsx";
  std::ofstream{empty};
  TestWorkbook book;
  std::string rows;
  // Many rows of varied numbers make the compressed sheet large enough that cutting or flipping
  // bytes hits its data, not only the headers.
  for (int r = 1; r <= 2000; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
            std::to_string(r * 7919 % 1000003) + "</v></c></row>";
  fs::path whole = write(book.sheet("S", rows));
  std::string bytes = read_file(whole);
  fs::path cut = dir_.path() / "cut.xlsx";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  fs::path damaged = dir_.path() / "damaged.xlsx";
  std::string flipped = bytes;
  // Inverts every seventh byte from offset 100 through the first half of the file.
  for (std::size_t i = 100; i < flipped.size() / 2; i += 7)
    flipped[i] = static_cast<char>(~flipped[i]);
  std::ofstream(damaged, std::ios::binary) << flipped;
  for (const fs::path& path : {text, empty, cut, damaged}) {
    try {
      WorkbookReader reader(path);
      Collect sink;
      reader.read_cells(0, sink);
      ADD_FAILURE() << path << ": read without failure";
    } catch (const WorkbookError& e) {
      // The reason says what is wrong, never a library's "No error".
      EXPECT_EQ(std::string(e.what()).find("No error"), std::string::npos) << e.what();
    }
  }
}

// The sheet inflated on a second thread while the shared strings are read gives the same
// cells, and the same failure, as the two read one after another.
TEST_F(XlsxReaderTest, SheetInflatedBesideTheSharedStringsReadsTheSame) {
  // Inflating ahead from 0 bytes makes the sheet always inflate beside the shared strings; the
  // all-ones threshold means it never does.
  const ReadLimits ahead{.inflate_ahead_from_bytes = 0};
  const ReadLimits in_turn{.inflate_ahead_from_bytes = ~std::uint64_t{0}};
  // Returns the cells and an empty message on success, or no cells and the error message on
  // failure, so two reads compare as one pair.
  const auto outcome = [&](const fs::path& path, const ReadLimits& limits) {
    try {
      WorkbookReader reader(path, limits);
      Collect sink;
      reader.read_cells(0, sink);
      return std::make_pair(sink.cells, std::string());
    } catch (const WorkbookError& e) {
      return std::make_pair(Cells(), std::string(e.what()));
    }
  };
  std::vector<std::string> texts;
  std::string rows;
  // 3000 rows of one shared-string cell and one number each, 6000 cells when the read succeeds.
  for (int r = 1; r <= 3000; ++r) {
    texts.push_back("Фамилия " + std::to_string(r));
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" +
            std::to_string(r - 1) + "</v></c><c r=\"B" + std::to_string(r) + "\"><v>" +
            std::to_string(r * 7) + "</v></c></row>";
  }
  const std::string sheet_part = "xl/worksheets/sheet1.xml";
  const std::pair<const char*, TestWorkbook> cases[] = {
      {"sound", TestWorkbook().shared_strings(texts).sheet("S", rows)},
      {"shared strings damaged, sheet missing",
       TestWorkbook().raw_shared_strings({"<t>a</r>"}).sheet("S", "").raw_part(sheet_part, "")},
      {"shared strings damaged, sheet damaged", TestWorkbook()
                                                    .raw_shared_strings({"<t>a</r>"})
                                                    .sheet("S", "")
                                                    .raw_part(sheet_part, "<worksheet>")},
      {"sheet damaged",
       TestWorkbook().shared_strings(texts).sheet("S", "").raw_part(sheet_part, "<worksheet>")},
      {"sheet missing",
       TestWorkbook().shared_strings(texts).sheet("S", "").raw_part(sheet_part, "")},
  };
  for (const auto& [what, book] : cases) {
    const fs::path path = write(book);
    // The concurrent read must give the same cells, or the same message, as reading the parts in
    // turn.
    const auto [cells, failure] = outcome(path, ahead);
    EXPECT_EQ(outcome(path, in_turn), std::make_pair(cells, failure)) << what;
    // Only the sound book may succeed.
    EXPECT_EQ(failure.empty(), std::string_view(what) == "sound") << what << ": " << failure;
    if (failure.empty()) EXPECT_EQ(cells.size(), 6000u);
  }
  // The bounds on what a read inflates count both parts, whichever is inflated first.
  const fs::path path = write(cases[0].second);
  std::set<std::string> failures;
  // Total bounds from 20000 to 780000 in steps of 20000 must fail or succeed the same way whether
  // the sheet is inflated ahead or after.
  for (std::uint64_t total = 20000; total < 800000; total += 20000) {
    ReadLimits bounded_ahead = ahead, bounded_in_turn = in_turn;
    bounded_ahead.max_total_size = bounded_in_turn.max_total_size = total;
    const auto got = outcome(path, bounded_ahead);
    EXPECT_EQ(got, outcome(path, bounded_in_turn)) << total;
    // The message is cut before " inflates", and a success leaves an empty string.
    failures.insert(got.second.substr(0, got.second.find(" inflates")));
  }
  // Exactly three outcomes: too small for the strings, too small for the sheet once the strings
  // are counted, and large enough to read.
  EXPECT_EQ(failures.size(), 3u) << "the strings refused, the sheet refused, and read";
}

TEST_F(XlsxReaderTest, PartsInflatingPastTheirBoundAreRefused) {
  TestWorkbook book;
  std::string rows;
  // 5000 empty rows make a sheet part that inflates well past 4096 bytes while holding no cells.
  for (int r = 1; r <= 5000; ++r) rows += "<row r=\"" + std::to_string(r) + "\"/>";
  fs::path path = write(book.sheet("S", rows));
  Collect sink;
  // A per-part bound of 4096 and a total bound of 40000 are each too small, while the default
  // limits read the same file without error.
  EXPECT_THROW(WorkbookReader(path, {.max_part_size = 4096}).read_cells(0, sink), WorkbookError);
  EXPECT_THROW(WorkbookReader(path, {.max_total_size = 40000}).read_cells(0, sink), WorkbookError);
  EXPECT_NO_THROW(WorkbookReader(path).read_cells(0, sink));
}

}  // namespace
}  // namespace zorvik::xlsx
