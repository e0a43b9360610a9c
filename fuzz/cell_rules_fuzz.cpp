// The list cell rules: a table whose column names and cells come from the input, cleaned
// and put through every column rule. Lines are rows, tabs separate cells, the first line
// holds the column names; "\x01" stands for a missing cell.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "fuzz/fuzz_support.h"
#include "listproc/cell_rules.h"
#include "tables/data_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zorvik::fuzz::split;
  auto lines = split(zorvik::fuzz::as_text(data, size), "\n");
  std::vector<zorvik::ColumnName> names;
  for (std::string_view name : split(lines[0], "\t")) names.emplace_back(name);
  try {
    zorvik::DataTable table(names);
    for (std::size_t r = 1; r < lines.size(); ++r) {
      std::vector<zorvik::Cell> cells(names.size());
      auto texts = split(lines[r], "\t");
      for (std::size_t c = 0; c < cells.size() && c < texts.size(); ++c)
        if (texts[c] != "\x01") cells[c] = std::string(texts[c]);
      table.add_row(static_cast<zorvik::RowLabel>(r), std::move(cells));
    }
    zorvik::listproc::clean_table(table);
    zorvik::listproc::apply_column_rules(table, {2026, 12, 16});
    for (std::size_t c = 0; c < table.column_count(); ++c)
      for (const zorvik::Cell& cell : table.column_at(c)) {
        zorvik::listproc::check_snils(cell);
        zorvik::listproc::date_cell(cell, {2026, 12, 16});
        zorvik::listproc::fio_cell(cell);
      }
  } catch (const zorvik::Error& e) {  // duplicate column names
    zorvik::fuzz::refused(e);
  }
  return 0;
}
