// zorvik-cli course: the course documents of the "Создание документов ДПО и ПО" tab.
#include "cli/commands.h"
#include "course/create_documents.h"
#include "course/generate_docs.h"

namespace zorvik::cli {

int run_course(const Args& args) {
  ParsedArgs parsed;
  if (!parse_args("course", args, {"workbook", "templates", "out", "date"}, {}, parsed)) return 2;
  if (!parsed.positional.empty())
    return usage_error("course", "unexpected argument " + parsed.positional[0]);
  for (const char* required : {"workbook", "templates", "out"})
    if (!parsed.has(required))
      return usage_error("course", std::string("--") + required + " is required");

  PrintingReporter reporter;
  // The date is taken as the form's entry would be: as typed, empty for today.
  const std::string* typed = parsed.get("date");
  std::optional<Date> date = read_chosen_date(typed ? *typed : std::string(), local_today());
  if (!date) {
    reporter.message(MessageKind::Error, kCourseTitle, kDateEntryMessage);
    return reporter.exit_status();
  }
  create_docs(*parsed.get("workbook"), *parsed.get("templates"), *parsed.get("out"), *date,
              reporter);
  return reporter.exit_status();
}

}  // namespace zorvik::cli
