// zorvik-cli clean --file W --out DIR [--column-duplicates] [--mixed-alphabets]
//                  [--multi-duplicates TEXT]
// List processing of the workbook W into DIR, as the list-processing tab runs it.
#include "cli/commands.h"
#include "listproc/prepare_data.h"

namespace zorvik::cli {

int run_clean(const Args& args) {
  ParsedArgs parsed;
  if (!parse_args("clean", args, {"file", "out", "multi-duplicates"},
                  {"column-duplicates", "mixed-alphabets"}, parsed))
    return 2;
  if (!parsed.positional.empty())
    return usage_error("clean", "unexpected argument " + parsed.positional.front());
  const std::string* file = parsed.get("file");
  const std::string* out = parsed.get("out");
  if (file == nullptr || out == nullptr)
    return usage_error("clean", "--file and --out are required");
  const std::string* columns = parsed.get("multi-duplicates");
  PrintingReporter reporter;
  listproc::prepare_list(*file, *out, parsed.has("column-duplicates") ? "Yes" : "No",
                         parsed.has("mixed-alphabets") ? "Yes" : "No", columns ? "Yes" : "No",
                         columns ? *columns : std::string(), reporter);
  return reporter.exit_status();
}

}  // namespace zorvik::cli
