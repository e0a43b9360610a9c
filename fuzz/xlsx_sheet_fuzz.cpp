// The XML of one sheet (and of the shared strings and styles) in an otherwise sound
// package. The input is "sheet XML", optionally followed by "\n--strings--\n" and the raw
// shared-string items, and "\n--styles--\n" and a whole styles part. The sheet is read by
// one parser token by token, by one with the shortcut for common rows and cells, by two
// at once (split in the middle), and by one while the part arrives in slices of a few
// bytes, which must all agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "fuzz/fuzz_support.h"
#include "office/xlsx/test_workbook.h"
#include "office/xlsx/xlsx_reader.h"

namespace {

// Every cell in the order it came, and the failure that ended the read.
class RecordingSink : public zorvik::xlsx::CellSink {
 public:
  void cell(std::uint32_t row, std::uint32_t column, zorvik::xlsx::ValueType type,
            std::string_view text) override {
    cells.push_back(std::to_string(row) + "," + std::to_string(column) + "," +
                    std::to_string(static_cast<int>(type)) + "," + std::string(text));
  }
  std::vector<std::string> cells;
  std::string failure;
};

// `arrival_slice`: not 0, the sheet arrives in slices of that many bytes while it is
// parsed; 0, it is inflated whole first.
RecordingSink read(const std::filesystem::path& path, std::uint64_t parallel_from,
                   std::optional<zorvik::xlsx::ColumnSpan> span, bool shortcut,
                   std::uint32_t arrival_slice = 0) {
  RecordingSink sink;
  try {
    zorvik::xlsx::WorkbookReader reader(
        path, {.two_threads = true,
               .parallel_from_bytes = parallel_from,
               .parse_while_inflating_from_bytes = arrival_slice != 0 ? 0 : ~std::uint64_t{0},
               .arrival_slice_bytes = arrival_slice,
               .shortcut = shortcut});
    reader.read_cells(0, sink, span);
  } catch (const zorvik::Error& e) {
    zorvik::fuzz::refused(e);
    sink.failure = e.what();
  }
  return sink;
}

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
  for (auto span :
       {std::optional<zorvik::xlsx::ColumnSpan>(), std::optional(zorvik::xlsx::ColumnSpan{1, 3})}) {
    const RecordingSink by_tokens = read(path, std::uint64_t{1} << 40, span, false);
    const RecordingSink one = read(path, std::uint64_t{1} << 40, span, true);
    const RecordingSink two = read(path, 0, span, true);
    const RecordingSink arriving =
        read(path, std::uint64_t{1} << 40, span, true, static_cast<std::uint32_t>(1 + size % 7));
    for (const auto& [other, what] :
         {std::pair{&one, "the shortcut"}, std::pair{&two, "two parsers"},
          std::pair{&arriving, "parsing as it arrives"}}) {
      if (other->cells != by_tokens.cells || other->failure != by_tokens.failure) {
        std::fprintf(stderr, "%s and the scanner disagree: %zu/%zu cells, '%s' / '%s'\n", what,
                     other->cells.size(), by_tokens.cells.size(), other->failure.c_str(),
                     by_tokens.failure.c_str());
        std::abort();
      }
    }
  }
  return 0;
}
