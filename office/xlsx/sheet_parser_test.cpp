// Reading a sheet by two parsers at once gives what one parser gives: the same cells in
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
  std::vector<std::string> cells;  // "row,column,type,text"
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

class Record final : public CellSink {
 public:
  explicit Record(Outcome& out) : out_(out) {}
  void cell(std::uint32_t row, std::uint32_t column, ValueType type, std::string&& text) override {
    out_.cells.push_back(std::to_string(row) + "," + std::to_string(column) + "," +
                         std::to_string(static_cast<int>(type)) + "," + text);
  }

 private:
  Outcome& out_;
};

Outcome read(const fs::path& path, std::uint64_t parallel_from,
             std::optional<ColumnSpan> span = std::nullopt) {
  Outcome out;
  try {
    WorkbookReader reader(path,
                          ReadLimits{.two_threads = true, .parallel_from_bytes = parallel_from});
    Record sink(out);
    reader.read_cells(0, sink, span);
  } catch (const WorkbookError& e) {
    out.failure = e.what();
  }
  return out;
}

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
  const std::string broken = "<row r=\"250\"><c t=\"x\"><v>1</v></c></row>";
  struct Case {
    const char* what;
    std::string sheet_data;
  };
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
  TempDir dir;
  for (const Case& c : cases) {
    TestWorkbook book;
    book.number_formats({0, 14}).shared_strings({"а", "б", "в"}).sheet("Лист1", c.sheet_data);
    // After the sheet data, a part may hold other elements named like rows.
    book.raw_part("xl/worksheets/sheet1.xml",
                  "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                  "<dimension ref=\"A1:D300\"/><sheetData>" +
                      c.sheet_data +
                      "</sheetData><extLst><ext><row r=\"1\"/></ext></extLst></worksheet>");
    const fs::path path = dir.path() / "book.xlsx";
    book.write(path);
    const Outcome one = read(path, std::uint64_t{1} << 40);
    const Outcome two = read(path, 0);
    EXPECT_EQ(two, one) << c.what;
    EXPECT_EQ(read(path, 0, ColumnSpan{1, 2}), read(path, std::uint64_t{1} << 40, ColumnSpan{1, 2}))
        << c.what;
    if (std::string(c.what).find("fault") == std::string::npos &&
        std::string(c.what).find("open") == std::string::npos) {
      EXPECT_TRUE(one.failure.empty()) << c.what << ": " << one.failure;
      EXPECT_GE(one.cells.size(), 100u) << c.what;
    } else {
      EXPECT_FALSE(one.failure.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace zorvik::xlsx
