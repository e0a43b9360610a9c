// zorvik-cli merge: the mail merge of the "Создание прочих документов" tab.
#include "cli/commands.h"
#include "merge/generate_other_docs.h"

namespace zorvik::cli {

// Turns the merge options into an OtherDocsForm and hands it to the mail merge, returning the
// reporter's exit status. Value options become form text and switches become "Yes" or "No". The
// reporter keeps the default Cancel, so the first Ctrl+C stops the merge at its next boundary and
// the status is then 130.
int run_merge(const Args& args) {
  ParsedArgs parsed;
  if (!parse_args("merge", args,
                  {"template", "data", "name-column", "doc-type", "out", "single", "folders"},
                  {"pdf", "combine", "pdf-only"}, parsed))
    return 2;
  if (!parsed.positional.empty())
    return usage_error("merge", "unexpected argument " + parsed.positional[0]);
  for (const char* required : {"template", "data", "name-column", "doc-type", "out"})
    if (!parsed.has(required))
      return usage_error("merge", std::string("--") + required + " is required");

  // parse_args stores a switch with an empty value, so only its presence counts: a listed switch
  // gives "Yes" and an absent one gives "No".
  auto flag = [&](std::string_view name) { return std::string(parsed.has(name) ? "Yes" : "No"); };
  merge::OtherDocsForm form;
  form.name_file_template_doc = *parsed.get("template");
  form.name_file_data_doc = *parsed.get("data");
  form.name_column = *parsed.get("name-column");
  form.name_type_file = *parsed.get("doc-type");
  form.path_to_end_folder_doc = *parsed.get("out");
  if (const std::string* value = parsed.get("single")) {
    form.mode_group = "Yes";
    form.name_value_column = *value;
  }
  if (const std::string* folders = parsed.get("folders")) {
    form.mode_structure_folder = "Yes";
    form.number_structure_folder = *folders;
  }
  form.mode_pdf = flag("pdf");
  form.mode_combine = flag("combine");
  form.mode_full = flag("pdf-only");

  PrintingReporter reporter;
  merge::generate_docs_from_template(form, reporter);
  return reporter.exit_status();
}

}  // namespace zorvik::cli
