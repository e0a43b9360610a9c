// A sheet parsed while its part is still being inflated must read exactly as one inflated
// whole first: the same cells, in the same order, and the same failure, wherever the
// part happens to be cut when the parser catches up with the inflater.
#include "office/xlsx/arriving_part.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/fs.h"
#include "office/xlsx/test_workbook.h"
#include "office/xlsx/xlsx_reader.h"

namespace zorvik::xlsx {
namespace {

using testing::TestWorkbook;

// Every cell in the order it came, then the failure that ended the read.
class Record : public CellSink {
 public:
  void cell(std::uint32_t row, std::uint32_t column, ValueType type,
            std::string_view text) override {
    got.push_back(std::to_string(row) + "," + std::to_string(column) + "," +
                  std::to_string(static_cast<int>(type)) + "," + std::string(text));
  }
  std::vector<std::string> got;
};

std::vector<std::string> read(const fs::path& path, const ReadLimits& limits) {
  Record sink;
  try {
    WorkbookReader reader(path, limits);
    reader.read_cells(0, sink);
  } catch (const WorkbookError& e) {
    sink.got.push_back(std::string("failure: ") + e.what());
  }
  return sink.got;
}

const ReadLimits kWhole{.parse_while_inflating_from_bytes = ~std::uint64_t{0}};

// Limits that have the sheet arrive in slices of `slice` bytes (0: as fast as it inflates).
ReadLimits arriving(std::uint32_t slice) {
  return {.parse_while_inflating_from_bytes = 0, .arrival_slice_bytes = slice};
}

// The sheet's local entry in the file made a little wrong near the end of its compressed
// bytes, so that it no longer inflates sound.
void damage_sheet_entry(const fs::path& path) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string name = "xl/worksheets/sheet1.xml";
  const std::size_t at = bytes.find(name);
  ASSERT_NE(at, std::string::npos);
  const auto u16 = [&](std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]) |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
  };
  const std::size_t header = at - 30;
  const std::size_t compressed = u16(header + 18) | u16(header + 20) << 16;
  ASSERT_GT(compressed, 40u);
  const std::size_t data = at + name.size() + u16(header + 28);
  bytes[data + compressed - 20] ^= 0x55;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ArrivingPart, SheetsReadAsTheyArriveReadAsWhole) {
  std::vector<std::string> texts;
  std::string rows;
  for (int r = 1; r <= 80; ++r) {
    const std::string n = std::to_string(r);
    texts.push_back("Фамилия " + n);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r - 1) +
            "</v></c><c r=\"B" + n + "\"><v>" + std::to_string(r * 7) + "</v></c><c r=\"C" + n +
            "\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> Иванов &amp; " + n +
            "</t></is></c></row>";
  }
  const std::string head =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
  const auto sheet = [&](const std::string& data) {
    return head + "<sheetData>" + data + "</sheetData></worksheet>";
  };
  const std::string part = "xl/worksheets/sheet1.xml";
  // Markup that may hold '<' where no token may start, and faults, in the middle.
  const std::string long_comment =
      "<!-- <row r=\"9\"><c r=\"A9\"/></row> " + std::string(3000, '<') + " -->";
  const std::string middle =
      rows.substr(0, rows.size() / 2).substr(0, rows.substr(0, rows.size() / 2).rfind("<row"));
  const std::string rest = rows.substr(middle.size());
  struct Case {
    const char* what;
    std::string xml;
    bool damaged = false;
  };
  const std::vector<Case> cases = {
      {"plain rows", sheet(rows)},
      {"a byte-order mark", "\xEF\xBB\xBF" + sheet(rows)},
      {"a long comment among the rows", sheet(middle + long_comment + rest)},
      {"a processing instruction among the rows", sheet(middle + "<?zorvik a<b ?>" + rest)},
      {"CDATA in a cell",
       sheet(middle + R"(<row><c t="inlineStr"><is><t><![CDATA[a<b]]c]]></t></is></c></row>)" +
             rest.substr(rest.find("<row", 4)))},
      {"'<' in an attribute value", sheet(middle + "<row><c r=\"A<1\"/></row>" + rest)},
      // The value as a whole is refused as an index before its bytes are found not UTF-8.
      {"a shared-string index that is not UTF-8",
       sheet(middle + "<row><c t=\"s\"><v>" + std::string(60, '2') + "\xAA" + std::string(60, '2') +
             "</v></c></row>" + rest)},
      {"an end tag that does not match", sheet(middle + "<row></rom>" + rest)},
      {"a comment never closed", sheet(middle + "<!-- " + rest)},
      {"the part cut short", sheet(rows).substr(0, sheet(rows).size() - 40)},
      {"no sheet data", head + "<dimension ref=\"A1\"/></worksheet>"},
      {"a damaged entry", sheet(rows), true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const fs::path path = dir.path() / "book.xlsx";
    TestWorkbook().shared_strings(texts).sheet("S", "").raw_part(part, c.xml).write(path);
    if (c.damaged) damage_sheet_entry(path);
    const std::vector<std::string> whole = read(path, kWhole);
    const bool fails = !whole.empty() && whole.back().starts_with("failure: ");
    EXPECT_EQ(fails, std::string_view(c.what) != "plain rows" &&
                         std::string_view(c.what) != "a byte-order mark" &&
                         std::string_view(c.what).find("among") == std::string_view::npos &&
                         std::string_view(c.what) != "CDATA in a cell" &&
                         std::string_view(c.what) != "no sheet data")
        << c.what << ": " << (whole.empty() ? "" : whole.back());
    for (std::uint32_t slice : {3u, 7u, 64u, 65u, 1000u, 0u}) {
      const std::vector<std::string> got = read(path, arriving(slice));
      // A damaged entry is found out only once its bytes are out, after their cells (a
      // failed read's cells are never used).
      if (c.damaged)
        EXPECT_EQ(got.back(), whole.back()) << c.what << ", slices of " << slice;
      else
        EXPECT_EQ(got, whole) << c.what << ", slices of " << slice;
    }
  }
}

// A part that is UTF-16 is found out from its first bytes and read whole after all.
TEST(ArrivingPart, Utf16PartsAreReadWhole) {
  const std::string xml =
      R"(<?xml version="1.0" encoding="UTF-16"?>)"
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<sheetData><row r="1"><c r="A1"><v>42</v></c></row></sheetData></worksheet>)";
  std::string utf16 = "\xFF\xFE";
  for (char c : xml) utf16 += std::string{c, '\0'};
  TempDir dir;
  const fs::path path = dir.path() / "book.xlsx";
  TestWorkbook().sheet("S", "").raw_part("xl/worksheets/sheet1.xml", utf16).write(path);
  const std::vector<std::string> expected = {"0,0,1,42"};
  EXPECT_EQ(read(path, kWhole), expected);
  for (std::uint32_t slice : {1u, 5u, 0u}) EXPECT_EQ(read(path, arriving(slice)), expected);
}

}  // namespace
}  // namespace zorvik::xlsx
