/*
 * Reads and checks the course workbook for the course pipelines and turns their failures into user
 * messages. A pipeline calls check_folders and check_required_sheets before reading anything, then
 * read_description to turn the sheet "Описание" into parameters plus a one-row table. check_names,
 * check_common_names, date_columns, template_safe_columns and make_course_description then work on
 * those DataTables. report_course_failures wraps the whole pipeline body and maps each exception
 * type to a message sent through the Reporter.
 */
#include "course/course_workbook.h"

#include <set>

#include "base/fs.h"
#include "course/course_errors.h"
#include "course/course_vocabulary.h"
#include "course/generate_docs.h"
#include "office/docx/docx_template.h"
#include "office/jinja/template.h"
#include "office/xlsx/xlsx_reader.h"
#include "run/error_log.h"
#include "run/result_folder.h"
#include "run/russian_reason.h"
#include "tables/course_data.h"
#include "tables/name_set.h"
#include "tables/read_sheet.h"
#include "text/unicode.h"

namespace zorvik {

// Equal path texts are refused first, even when they cannot be resolved. Empty or unresolvable
// paths skip the real-path checks. For example, templates C:/T with results C:/T/out gives
// relative "out", which is refused as inside; results C:/R gives "../R", which is accepted; an
// empty relative result (no common root) is also accepted.
void check_folders(const std::string& template_folder, const std::string& result_folder) {
  if (template_folder == result_folder) throw SamePathFolder();
  if (template_folder.empty() || result_folder.empty()) return;
  std::error_code ec;
  fs::path templates = fs::weakly_canonical(path_from_utf8(template_folder), ec);
  if (ec) return;
  fs::path results = fs::weakly_canonical(path_from_utf8(result_folder), ec);
  if (ec) return;
  fs::path relative = results.lexically_relative(templates);
  if (relative == ".") throw SamePathFolder();
  if (!relative.empty() && *relative.begin() != "..") throw ResultInsideTemplates();
}

// An empty workbook path is refused with its own message before any file is opened. Sheet names
// must match exactly, and every missing sheet is collected into one message.
void check_required_sheets(const std::string& workbook) {
  if (workbook.empty())
    throw CourseError("NoWorkbook",
                      "Не выбран файл с данными курса.\nВыберите файл на шаге 1 и запустите "
                      "создание документов ещё раз.");
  std::vector<std::string> names = list_sheet_names(path_from_utf8(workbook));
  std::vector<std::string> missing;
  for (auto sheet : {kDescriptionSheet, kStudentsSheet, kCustomersSheet})
    if (std::find(names.begin(), names.end(), sheet) == names.end()) missing.emplace_back(sheet);
  if (!missing.empty())
    throw CourseError("NotReqSheet",
                      "В файле с данными курса не найдены обязательные листы " + name_set(missing));
}

// Reads only columns A:B; the first row becomes the column captions. With no columns the loop
// never runs, leaving no parameters and an empty table.
DescriptionSheet read_description(const std::string& workbook) {
  DataTable sheet = read_sheet(path_from_utf8(workbook),
                               SheetChoice::named(std::string(kDescriptionSheet)), "A:B");
  DescriptionSheet out;
  if (sheet.column_count() > 0) out.caption = sheet.column_name(0).text();
  std::vector<ColumnName> names;
  std::vector<Column> cells;
  for (std::size_t row = 0; row < sheet.row_count() && sheet.column_count() > 0; ++row) {
    const Cell& name = sheet.cell(row, 0);
    // With only column A present, every value is missing.
    Cell value = sheet.column_count() > 1 ? sheet.cell(row, 1) : std::nullopt;
    // A row without a name is skipped even when it has a value.
    if (!name) continue;  // an empty row, or a value without a name
    if (value) value = text::collapse_white_space(*value);
    out.parameters.emplace_back(*name, value);
    // A repeated name keeps its first column and takes the later value, so the last value wins.
    auto at = std::find(names.begin(), names.end(), ColumnName(*name));
    if (at == names.end()) {
      names.emplace_back(*name);
      cells.push_back({value});
    } else {
      cells[at - names.begin()] = {value};
    }
  }
  // {0} is the label of the single row.
  out.table = DataTable(std::move(names), std::move(cells), {0});
  return out;
}

// Collects every missing name before throwing, so one message lists them all.
void check_names(const DataTable& table, const std::vector<std::string_view>& required,
                 const std::string& workbook) {
  std::vector<std::string> missing;
  for (auto name : required)
    if (!table.has_column(ColumnName(name))) missing.emplace_back(name);
  if (!missing.empty())
    throw CourseError("NotNameColumn",
                      "В файле " + workbook + " не найдены следующие колонки " + name_set(missing));
}

// Names are compared as exact text; a non-empty overlap is refused as a whole.
void check_common_names(const DataTable& description, const DataTable& list) {
  std::set<std::string> described;
  for (const auto& name : description.columns()) described.insert(name.text());
  std::vector<std::string> common;
  for (const auto& name : list.columns())
    if (described.count(name.text())) common.push_back(name.text());
  if (!common.empty())
    throw CourseError("SameNameColumn",
                      "На листе с описанием и на листе со списком найдены одинаковые названия "
                      "колонок " +
                          name_set(common) + "\nпереименуйте колонки");
}

// The comparison ignores letter case: "Дата_начало" and "ДАТА" both match.
std::vector<std::size_t> date_columns(const DataTable& table) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < table.column_count(); ++i)
    if (text::to_lower(table.column_name(i).text()).find("дата") != std::string::npos)
      positions.push_back(i);
  return positions;
}

// Drops every column whose name is not text or is not selected by the pattern; the rest keep their
// table order.
DataTable template_safe_columns(const DataTable& table) {
  NameSelection selection = selection_name_column(table.columns(), kTemplateSafeNamePattern);
  std::set<std::string> safe(selection.selected.begin(), selection.selected.end());
  DataTable out = table;
  for (const auto& name : table.columns())
    if (!name.is_text() || !safe.count(name.text())) out.remove_column(name);
  return out;
}

CourseDescription make_course_description(const DataTable& description) {
  DataTable safe = template_safe_columns(description);
  CourseDescription out;
  for (std::size_t i = 0; i < safe.column_count(); ++i) {
    // A table without rows yields a missing cell, which is stored as a single blank.
    const Cell& value = safe.row_count() ? safe.cell(0, i) : Cell();
    out.set(safe.column_name(i).text(), value ? std::string(*value) : std::string(" "));
  }
  return out;
}

// The handlers are tried in order, so the specific types are caught before the std::exception
// fallback. Cancellation is reported as information, not as an error.
void report_course_failures(Reporter& reporter, const std::string& workbook,
                            const std::function<void(std::vector<fs::path>& made)>& body) {
  auto error = [&](const std::string& text) {
    reporter.message(MessageKind::Error, kCourseTitle, text);
  };
  std::vector<fs::path> made;
  try {
    body(made);
  } catch (const Cancelled&) {
    // Stopped before the documents: only the steps before it left their files.
    std::string text = "Создание документов прервано: документы не созданы";
    if (!made.empty()) {
      // Chooses singular or plural wording, then lists the names as « », joined by commas.
      text += made.size() == 1 ? ".\nСоздан файл" : ".\nСозданы файлы";
      for (std::size_t i = 0; i < made.size(); ++i)
        text += (i ? ", «" : " «") + path_to_utf8(made[i].filename()) + "»";
      text += ".";
    }
    reporter.message(MessageKind::Info, kCourseTitle, text);
  } catch (const CourseError& e) {
    error(e.what());
  } catch (const ResultFolderNotFound& e) {
    error(result_folder_not_found_text(e.folder()));
  } catch (const VocabularyError& e) {
    error(e.what());
  } catch (const FileSystemError& e) {
    // Access refusal uses a place-specific message when one exists, else the generic request to
    // close files.
    if (e.failure() == FsFailure::AccessRefused)
      error(refused_place_message(e.path()).value_or(std::string(kAccessRefusedMessage)));
    else if (e.failure() == FsFailure::DiskFull)
      error("Не удалось записать файл " + e.path() +
            ": на диске не хватает места.\nОсвободите место на диске или выберите итоговую "
            "папку на другом диске и запустите создание документов снова.");
    else
      error("Не удалось создать файл с названием " + e.path() + ": " + russian_reason(e.what()) +
            "\nУменьшите количество символов в соответствующей строке или выберите более "
            "короткий путь к итоговой папке");
  } catch (const docx::DocumentError& e) {
    // A template that cannot be read: what it is and how to mend it, not advice on file
    // names, which have nothing to do with it.
    reporter.message(MessageKind::Error, kDocumentErrorTitle,
                     "Не удалось прочитать шаблон: " + russian_reason(e.what()) +
                         ".\nОткройте шаблон в Word или LibreOffice и сохраните его заново как "
                         "документ Word (.docx), затем запустите создание документов снова.");
  } catch (const WorkbookError& e) {
    // Specific advice about the workbook's kind, when available, replaces the general checklist.
    if (auto advice = workbook_kind_advice(e.what()))
      return error("Не удалось прочитать файл с данными курса " + workbook + "\n" + *advice);
    error("Не удалось прочитать файл с данными курса " + workbook +
          "\nПроверьте, что это книга Excel (xlsx или xlsm), что она не повреждена и не "
          "защищена паролем.\n(" +
          russian_reason(e.what()) + ")");
  } catch (const jinja::SyntaxError& e) {
    error(with_template_place(kTemplateSyntaxMessage, e.place()));
  } catch (const std::exception& e) {
    error_log::log_failure(&e);
    error(error_log::failure_text("Возникла ошибка!!! Подробности ошибки в файле error.log", &e));
  }
}

}  // namespace zorvik
