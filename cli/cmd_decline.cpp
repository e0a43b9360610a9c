// zorvik-cli decline [NAME ...]: every full name as a student table row.
//
// For each NAME (or, without any, each line of standard input, blank lines included) one
// line of JSON: the row a one-column "ФИО" student table gets from the declension —
// "ФИО" cleaned, the 44 derived columns, then "Фамилия", "Имя", "Отчество" — as an object
// with the keys in that order.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "cli/commands.h"
#include "declension/decl_table.h"

namespace zorvik::cli {

namespace {

std::string declined_row_json(const std::string& name) {
  DataTable table(std::vector<ColumnName>{ColumnName("ФИО")});
  table.add_row(0, {Cell(name)});
  declension::decline_student_table(table);
  nlohmann::ordered_json row = nlohmann::ordered_json::object();
  for (std::size_t c = 0; c < table.column_count(); ++c) {
    const Cell& cell = table.cell(0, c);
    row[table.column_name(c).text()] = cell ? *cell : std::string();
  }
  return row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int run_decline(const Args& args) {
  ParsedArgs parsed;
  if (!parse_args("decline", args, {}, {}, parsed)) return 2;
  PrintingReporter reporter(PrintingReporter::OnInterrupt::EndProcess);
  try {
    if (!parsed.positional.empty()) {
      for (const std::string& name : parsed.positional)
        std::cout << declined_row_json(name) << '\n';
    } else {
      std::string line;
      while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cout << declined_row_json(line) << '\n';
      }
    }
    std::cout.flush();
  } catch (const Error& e) {
    reporter.message(MessageKind::Error, declension::kMessageTitle,
                     std::string("Не удалось просклонять ФИО: ") + e.what());
  }
  return reporter.exit_status();
}

}  // namespace zorvik::cli
