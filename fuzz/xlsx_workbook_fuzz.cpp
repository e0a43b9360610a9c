// A whole workbook package: open it, list its sheets and read every sheet's cells: with
// each sheet part inflated beside the shared strings, after them, and parsed while it
// arrives in slices of a few bytes; all ways must read the same cells or fail the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/error.h"
#include "fuzz/fuzz_support.h"
#include "office/xlsx/xlsx_reader.h"

namespace {

class CountingSink : public zorvik::xlsx::CellSink {
 public:
  void cell(std::uint32_t row, std::uint32_t column, zorvik::xlsx::ValueType,
            std::string_view text) override {
    bytes += text.size();
    cells = cells * 31 + row * 16384 + column + 1;
  }
  std::size_t bytes = 0;
  std::size_t cells = 0;
};

// What a read gives: the cells' text bytes and positions, or the failure.
std::string outcome(const std::filesystem::path& path, zorvik::xlsx::ReadLimits limits) {
  std::string got;
  try {
    zorvik::xlsx::WorkbookReader reader(path, limits);
    for (std::size_t i = 0; i < reader.sheets().size(); ++i) {
      CountingSink sink;
      reader.read_cells(i, sink);
      got += std::to_string(sink.bytes) + "/" + std::to_string(sink.cells) + ";";
    }
  } catch (const zorvik::Error& e) {
    zorvik::fuzz::refused(e);
    got += e.what();
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto path = zorvik::fuzz::scratch_file(zorvik::fuzz::as_text(data, size), ".xlsx");
  constexpr std::uint64_t kNever = ~std::uint64_t{0};
  const std::string ahead =
      outcome(path, {.parse_while_inflating_from_bytes = kNever, .inflate_ahead_from_bytes = 0});
  const std::string in_turn = outcome(
      path, {.parse_while_inflating_from_bytes = kNever, .inflate_ahead_from_bytes = kNever});
  const std::string arriving =
      outcome(path, {.parse_while_inflating_from_bytes = 0, .arrival_slice_bytes = 5});
  for (const auto& [other, what] : {std::pair{&ahead, "inflating ahead"},
                                    std::pair{&arriving, "parsing as the sheet arrives"}}) {
    if (*other != in_turn) {
      std::fprintf(stderr, "%s and reading in turn disagree: '%s' / '%s'\n", what, other->c_str(),
                   in_turn.c_str());
      std::abort();
    }
  }
  return 0;
}
