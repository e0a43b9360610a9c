// zorvik-cli table FILE [--sheet NAME] [--columns A:B]: a sheet as the program reads it.
#include <cstdio>
#include <utility>

#include "base/error.h"
#include "base/fs.h"
#include "cli/commands.h"
#include "run/russian_reason.h"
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
    // What the file is instead, said in Russian; for anything else the reader's own
    // account follows, for whoever looks into the file.
    const std::string& file = parsed.positional[0];
    std::string text;
    if (auto advice = workbook_kind_advice(e.what())) {
      text = "Не удалось прочитать книгу " + file + "\n" + *advice;
    } else if (const std::string* name = parsed.get("sheet"); e.kind() == "SheetNotFound" && name) {
      text = "В книге " + file + " нет листа «" + *name + "».";
    } else {
      text =
          "Не удалось прочитать книгу " + file +
          ": файл повреждён или не является книгой Excel (.xlsx, .xlsm).\nПодробности: " + e.what();
    }
    reporter.message(MessageKind::Error, "Зорвик Создание документов ДПО,ПО", text);
  }
  return reporter.exit_status();
}

}  // namespace zorvik::cli
