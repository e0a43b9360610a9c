// zorvik-cli compose --out O.docx [--no-page-breaks] A.docx B.docx [...]
// Appends B… to A, each after a page break unless --no-page-breaks.
#include <fmt/format.h>

#include "base/fs.h"
#include "cli/commands.h"
#include "office/docx/docx_composer.h"

namespace zorvik::cli {

// Opens the first document as the base, appends each later one in argument order, then saves the
// result to --out.
int run_compose(const Args& args) {
  ParsedArgs parsed;
  if (!parse_args("compose", args, {"out"}, {"no-page-breaks"}, parsed)) return 2;
  const std::string* out = parsed.get("out");
  if (!out || parsed.positional.empty())
    return usage_error("compose", "needs --out O.docx and at least one document");

  PrintingReporter reporter(PrintingReporter::OnInterrupt::EndProcess);
  try {
    docx::DocxComposer composer(path_from_utf8(parsed.positional.front()));
    const bool page_breaks = !parsed.has("no-page-breaks");
    // The loop starts at 1 because the first document is the base. A single document is saved with
    // nothing appended.
    for (std::size_t i = 1; i < parsed.positional.size(); ++i) {
      if (page_breaks) composer.append_page_break();
      composer.append(path_from_utf8(parsed.positional[i]));
    }
    composer.save(path_from_utf8(*out));
  } catch (const Error& e) {
    reporter.message(MessageKind::Error, "Зорвик Создание документов ДПО,ПО",
                     fmt::format("Возникла ошибка: {}", e.what()));
  }
  return reporter.exit_status();
}

}  // namespace zorvik::cli
