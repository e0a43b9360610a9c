// A whole workbook package: open it, list its sheets and read every sheet's cells.
#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "fuzz/fuzz_support.h"
#include "office/xlsx/xlsx_reader.h"

namespace {

class CountingSink : public zorvik::xlsx::CellSink {
 public:
  void cell(std::uint32_t, std::uint32_t, zorvik::xlsx::ValueType, std::string_view text) override {
    bytes += text.size();
  }
  std::size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto path = zorvik::fuzz::scratch_file(zorvik::fuzz::as_text(data, size), ".xlsx");
  try {
    zorvik::xlsx::WorkbookReader reader(path);
    for (std::size_t i = 0; i < reader.sheets().size(); ++i) {
      CountingSink sink;
      reader.read_cells(i, sink);
    }
  } catch (const zorvik::Error& e) {
    zorvik::fuzz::refused(e);
  }
  return 0;
}
