// zorvik-cli table FILE [--sheet NAME] [--columns A:B]: a sheet as the program reads it.
#include <cstdio>
#include <utility>

#include "base/error.h"
#include "base/fs.h"
#include "cli/commands.h"
#include "tables/read_sheet.h"
#include "tables/table_json.h"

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

    // Written straight from the table: a document tree of a million cells would cost
    // more than reading the workbook.
    write_table_json(table, stdout);
    // The table is left to the end of the process, which gives its memory back at once:
    // freeing a million cells one by one takes half as long as printing them.
    static DataTable* const kept = new DataTable(std::move(table));
    static_cast<void>(kept);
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
