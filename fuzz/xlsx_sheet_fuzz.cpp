// The XML of one sheet (and of the shared strings and styles) in an otherwise sound
// package. The input is "sheet XML", optionally followed by "\n--strings--\n" and the raw
// shared-string items, and "\n--styles--\n" and a whole styles part.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "fuzz/fuzz_support.h"
#include "office/xlsx/test_workbook.h"
#include "office/xlsx/xlsx_reader.h"

namespace {

class CountingSink : public zorvik::xlsx::CellSink {
 public:
  void cell(std::uint32_t, std::uint32_t, zorvik::xlsx::ValueType, std::string&& text) override {
    bytes += text.size();
  }
  std::size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zorvik::fuzz::split;
  std::string_view input = zorvik::fuzz::as_text(data, size);
  auto [head, styles] = [&] {
    auto parts = split(input, "\n--styles--\n");
    return std::pair{parts[0], parts.size() > 1 ? parts[1] : std::string_view{}};
  }();
  auto pieces = split(head, "\n--strings--\n");

  zorvik::testing::TestWorkbook book;
  book.sheet("Лист1", std::string(pieces[0]));
  if (pieces.size() > 1) {
    std::vector<std::string> items;
    for (std::string_view item : split(pieces[1], "\n")) items.emplace_back(item);
    book.raw_shared_strings(items);
  }
  if (!styles.empty()) book.raw_part("xl/styles.xml", std::string(styles));
  auto path = zorvik::fuzz::scratch_dir() / "sheet.xlsx";
  book.write(path);
  try {
    zorvik::xlsx::WorkbookReader reader(path);
    CountingSink sink;
    reader.read_cells(0, sink);
    CountingSink some;
    reader.read_cells(0, some, zorvik::xlsx::ColumnSpan{1, 3});
  } catch (const zorvik::Error& e) {
    zorvik::fuzz::refused(e);
  }
  return 0;
}
