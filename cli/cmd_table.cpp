// zorvik-cli table FILE [--sheet NAME] [--columns A:B]: a sheet as the program reads it.
#include <iostream>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/fs.h"
#include "cli/commands.h"
#include "tables/read_sheet.h"

namespace zorvik::cli {

int run_table(const Args& args) {
  ParsedArgs parsed;
  if (!parse_args("table", args, {"sheet", "columns"}, {}, parsed)) return 2;
  if (parsed.positional.size() != 1) return usage_error("table", "expected one workbook FILE");

  PrintingReporter reporter(PrintingReporter::OnInterrupt::EndProcess);
  try {
    SheetChoice sheet = SheetChoice::first_worksheet();
    if (const std::string* name = parsed.get("sheet")) sheet = SheetChoice::named(*name);
    std::optional<std::string_view> columns;
    if (const std::string* range = parsed.get("columns")) columns = *range;

    DataTable table = read_sheet(path_from_utf8(parsed.positional[0]), sheet, columns);

    nlohmann::ordered_json out;
    out["columns"] = nlohmann::json::array();
    for (const auto& name : table.columns()) out["columns"].push_back(name.text());
    out["rows"] = nlohmann::json::array();
    for (std::size_t row = 0; row < table.row_count(); ++row) {
      nlohmann::ordered_json cells = nlohmann::json::array();
      for (std::size_t column = 0; column < table.column_count(); ++column) {
        const Cell& cell = table.cell(row, column);
        if (cell)
          cells.push_back(*cell);
        else
          cells.push_back(nullptr);
      }
      nlohmann::ordered_json record;
      record["label"] = table.label(row);
      record["cells"] = std::move(cells);
      out["rows"].push_back(std::move(record));
    }
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
  } catch (const std::invalid_argument& e) {
    return usage_error("table", e.what());
  } catch (const Error& e) {
    reporter.message(MessageKind::Error, "Зорвик Создание документов ДПО,ПО",
                     std::string("Не удалось прочитать книгу: ") + e.what());
  }
  return reporter.exit_status();
}

}  // namespace zorvik::cli
