// zorvik-cli legal: the course documents of the "Создание документов ДПО и ПО для юрлиц" tab.
#include "cli/commands.h"
#include "legal/create_doc_legal_person.h"

namespace zorvik::cli {

int run_legal(const Args& args) {
  ParsedArgs parsed;
  if (!parse_args("legal", args, {"workbook", "templates", "out"}, {}, parsed)) return 2;
  if (!parsed.positional.empty())
    return usage_error("legal", "unexpected argument " + parsed.positional[0]);
  for (const char* required : {"workbook", "templates", "out"})
    if (!parsed.has(required))
      return usage_error("legal", std::string("--") + required + " is required");

  PrintingReporter reporter;
  create_docs_legal_person(*parsed.get("workbook"), *parsed.get("templates"), *parsed.get("out"),
                           reporter);
  return reporter.exit_status();
}

}  // namespace zorvik::cli
