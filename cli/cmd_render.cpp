// zorvik-cli render --template T.docx --context C.json --out O.docx
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/fs.h"
#include "cli/commands.h"
#include "course/generate_docs.h"
#include "office/docx/docx_template.h"
#include "office/jinja/json_values.h"
#include "office/jinja/template.h"

namespace zorvik::cli {

namespace {

constexpr std::string_view kTitle = "Зорвик Создание документов ДПО,ПО";
constexpr std::string_view kSyntaxMessage =
    "Ошибка в оформлении вставляемых значений в шаблоне\n"
    "Проверьте свой шаблон на наличие следующих ошибок:\n"
    "1) Вставляемые значения должны быть оформлены двойными фигурными скобками\n"
    "{{Вставляемое_значение}}\n"
    "2) В названии колонки в таблице откуда берутся данные - есть пробелы,цифры,знаки "
    "пунктуации и т.п.\n"
    "в названии колонки должны быть только буквы и нижнее подчеркивание.\n"
    "{{Дата_рождения}}";

}  // namespace

int run_render(const Args& args) {
  ParsedArgs parsed;
  if (!parse_args("render", args, {"template", "context", "out"}, {}, parsed)) return 2;
  const std::string* tmpl = parsed.get("template");
  const std::string* context = parsed.get("context");
  const std::string* out = parsed.get("out");
  // All three options are required and no positional argument is allowed; any other shape is a
  // usage error with status 2.
  if (!tmpl || !context || !out || !parsed.positional.empty())
    return usage_error("render", "needs --template T.docx --context C.json --out O.docx");

  // Rendering here is not cancellable, so Ctrl+C ends the process instead of waiting for a
  // boundary.
  PrintingReporter reporter(PrintingReporter::OnInterrupt::EndProcess);
  try {
    nlohmann::ordered_json json;
    // Only JSON errors are caught here, so a parse failure gets its own message naming the file;
    // other failures thrown while reading it pass to the outer handlers.
    try {
      json = nlohmann::ordered_json::parse(read_file(path_from_utf8(*context)));
    } catch (const nlohmann::json::exception& e) {
      reporter.message(MessageKind::Error, kTitle,
                       fmt::format("Файл с данными {} не является JSON: {}", *context, e.what()));
      return reporter.exit_status();
    }
    // Template values are looked up by name, so only a top-level object can supply them; an array
    // or scalar file is refused before the template is opened.
    if (!json.is_object()) {
      reporter.message(MessageKind::Error, kTitle,
                       fmt::format("Файл с данными {} должен содержать объект JSON", *context));
      return reporter.exit_status();
    }
    jinja::Value values = jinja::value_of_json(json);
    auto document = docx::DocxTemplate::open(path_from_utf8(*tmpl));
    document.render_to_file(values.as_object(), path_from_utf8(*out));
  } catch (const jinja::SyntaxError& e) {
    // As the operations tell it: where the fault is in the document's words, never in
    // those of its XML.
    reporter.message(MessageKind::Error, kTitle, with_template_place(kSyntaxMessage, e.place()));
  } catch (const jinja::RenderError& e) {
    // Fill-in failures keep the engine's own text, with the fault's place in the template appended
    // as for syntax errors.
    reporter.message(MessageKind::Error, kTitle,
                     with_template_place(fmt::format("Возникла ошибка: {}", e.what()), e.place()));
  } catch (const Error& e) {
    // Any other Error from reading, opening or rendering gets the generic wording without a
    // template place.
    reporter.message(MessageKind::Error, kTitle, fmt::format("Возникла ошибка: {}", e.what()));
  }
  // 1 when any handler above showed an error, else 0.
  return reporter.exit_status();
}

}  // namespace zorvik::cli
