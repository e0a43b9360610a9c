/*
 * Builds course documents for customer organisations. The course workbook's description sheet and
 * customers sheet are read and checked first: folders, sheet presence, the caption, required
 * parameters and columns, and the course vocabulary. After that, names are declined, the
 * signatories' check workbook is written and dates are converted. Last, a GenerateDocsInput is
 * filled and handed to generate_docs. run_pipeline does all of this inside report_course_failures,
 * and each file it writes itself is added to `made`.
 */
#include "legal/create_doc_legal_person.h"

#include "base/fs.h"
#include "course/course_errors.h"
#include "course/course_vocabulary.h"
#include "course/course_workbook.h"
#include "course/generate_docs.h"
#include "declension/decl_table.h"
#include "run/result_folder.h"
#include "tables/read_sheet.h"

namespace zorvik {
namespace {

// The parameters the description sheet must contain, passed to check_names together with the
// workbook path.
const std::vector<std::string_view> kRequiredParameters = {"Наименование_программы",
                                                           "Тип_программы",
                                                           "Вид_документа",
                                                           "Квалификация_профессия_специальность",
                                                           "Разряд_класс",
                                                           "Разряд_класс_текст",
                                                           "Дата_начало",
                                                           "Дата_конец",
                                                           "Объём",
                                                           "Руководитель",
                                                           "Секретарь",
                                                           "Преподаватель",
                                                           "Куратор",
                                                           "База",
                                                           "Аттестация",
                                                           "Председатель_АК"};

// The columns the customers sheet must contain.
const std::vector<std::string_view> kRequiredCustomerColumns = {"Заказчик",
                                                                "Организация_заказчика",
                                                                "Должность_заказчика",
                                                                "Должность_заказчика_род_падеж",
                                                                "Количество_слушателей",
                                                                "Стоимость_единицы_ЮЛ",
                                                                "Сумма_договора_кр_ЮЛ",
                                                                "Сумма_договора_полн_ЮЛ",
                                                                "Реквизиты_ЮЛ"};

// The staff columns that are declined by case; all five are also listed in kRequiredParameters.
const std::vector<ColumnName> kStaff = {"Руководитель", "Секретарь", "Преподаватель", "Куратор",
                                        "Председатель_АК"};

// Reads the named parameter from row 0 of the description table. It returns an empty string when
// the column is missing or the cell is empty. It also returns one when the table has no rows, and
// that check keeps cell(0, …) from reading an empty table.
std::string value_of(const DataTable& description, std::string_view name) {
  auto index = description.find_column(ColumnName(name));
  if (!index || description.empty()) return {};
  const Cell& cell = description.cell(0, *index);
  return cell ? std::string(*cell) : std::string();
}

// The order of the steps decides what a failure leaves behind. Nothing is written before the
// folder, sheet, caption, name and vocabulary checks. The check workbook is written before the
// staff declension and the common-name check, so it stays if those fail.
void run_pipeline(const std::string& workbook, const std::string& template_text,
                  const std::string& result_text, Reporter& reporter, std::string_view time_stamp,
                  std::vector<fs::path>& made) {
  reporter.progress("чтение", 0, 0);
  check_folders(template_text, result_text);
  require_result_folder(result_text);
  const fs::path result_folder = path_from_utf8(result_text);

  check_required_sheets(workbook);
  DescriptionSheet sheet = read_description(workbook);
  // The caption must match kDescriptionCaption exactly; this throws before the parameters are
  // checked.
  if (sheet.caption != kDescriptionCaption)
    throw CourseError("NotDescriptionCaption",
                      "На листе Описание в ячейке A1 должно быть написано \"" +
                          std::string(kDescriptionCaption) + "\", а написано \"" + sheet.caption +
                          "\".\nПервая строка листа - заголовки колонок, параметры курса "
                          "начинаются со второй строки. Исправьте заголовок и запустите создание "
                          "документов ещё раз.");
  DataTable description = std::move(sheet.table);
  check_names(description, kRequiredParameters, workbook);
  // The kind comes from the programme type only. check_course_vocabulary then compares the type
  // with the document kind.
  const std::string kind(programme_kind(value_of(description, kProgrammeTypeParameter)));
  // Checked before any file is written, as on the first tab.
  check_course_vocabulary(value_of(description, kProgrammeTypeParameter),
                          value_of(description, kDocumentKindParameter));

  DataTable customers =
      read_sheet(path_from_utf8(workbook), SheetChoice::named(std::string(kCustomersSheet)));
  check_names(customers, kRequiredCustomerColumns, workbook);

  reporter.check_cancelled();
  reporter.progress("склонение ФИО", 0, 0);
  declension::declension_lst_fio_columns_by_case(customers, {"Заказчик"});
  std::vector<ColumnName> signatories;
  // The signatory columns are collected after the declension, from the table as it is then. The
  // search is case-sensitive, so names that contain the lowercase "заказчика" (such as
  // Организация_заказчика) are not matched.
  for (const auto& name : customers.columns())
    if (name.text().find("Заказчик") != std::string::npos) signatories.push_back(name);
  const fs::path check = result_folder / path_from_utf8(declension::kCustomersCheckWorkbook);
  declension::write_check_workbook(check, customers, signatories);
  made.push_back(check);
  declension::declension_lst_fio_columns_by_case(description, kStaff);
  check_common_names(description, customers);

  // Each table's date columns are found and converted as whole columns.
  convert_string_date(description, date_columns(description));
  convert_string_date(customers, date_columns(customers));

  GenerateDocsInput input;
  input.description = make_course_description(description);
  input.main_table = template_safe_columns(customers);
  // Missing cells are filled only in the table handed to generate_docs.
  input.main_table.fill_missing(" ");
  input.template_folder = path_from_utf8(template_text);
  input.result_folder = result_folder;
  input.kind = kind;
  input.form = PeopleForm::LegalEntities;
  input.age_groups = nullptr;  // a customer has no age
  input.time_stamp = std::string(time_stamp);
  // Cancellation is checked only between stages: before the declension and before generation.
  reporter.check_cancelled();
  reporter.progress("документ", 0, 0);
  generate_docs(input, reporter);
}

}  // namespace

void create_docs_legal_person(const std::string& workbook, const std::string& template_folder,
                              const std::string& result_folder, Reporter& reporter,
                              std::string_view time_stamp) {
  // report_course_failures gets `made` and turns every outcome of the pipeline into its report.
  report_course_failures(reporter, workbook, [&](std::vector<fs::path>& made) {
    run_pipeline(workbook, template_folder, result_folder, reporter, time_stamp, made);
  });
}

}  // namespace zorvik
