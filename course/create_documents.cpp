/*
 * Runs the course pipeline for individuals. It checks the folders and workbook, reads the
 * description and the students, declines full names, converts dates and SNILS, writes the FIS-FRDO
 * register when both of its templates exist, then fills the document templates. create_docs wraps
 * run_pipeline in report_course_failures, so every exception becomes a message. `made` collects
 * the check workbook and the register path, so a run cancelled before the documents can name them.
 */
#include "course/create_documents.h"

#include <regex>

#include "base/fs.h"
#include "course/course_errors.h"
#include "course/course_vocabulary.h"
#include "course/course_workbook.h"
#include "course/generate_docs.h"
#include "declension/decl_table.h"
#include "register/create_fis_frdo.h"
#include "run/result_folder.h"
#include "tables/read_sheet.h"

namespace zorvik {
namespace {

// Parameter names that must be columns of the description table.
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
                                                           "Руководитель_подразд",
                                                           "Секретарь",
                                                           "Преподаватель",
                                                           "Куратор",
                                                           "Председатель_АК",
                                                           "База",
                                                           "Аттестация"};

const std::vector<std::string_view> kRequiredStudentColumns = {"Номер_удостоверения", "Рег_номер",
                                                               "Дата_рождения", "Пол", "СНИЛС"};

// Staff parameters whose names are declined in the description table.
const std::vector<ColumnName> kStaff = {"Руководитель", "Руководитель_подразд",
                                        "Секретарь",    "Преподаватель",
                                        "Куратор",      "Председатель_АК"};

// Returns the empty text for a missing column, an empty table or an empty cell.
std::string value_of(const DataTable& description, std::string_view name) {
  auto index = description.find_column(ColumnName(name));
  if (!index || description.empty()) return {};
  const Cell& cell = description.cell(0, *index);
  return cell ? std::string(*cell) : std::string();
}

// True only when both the "ДПО" and "ПО" templates exist; a file-system error counts as absent.
bool register_templates_present(const fs::path& template_folder) {
  std::error_code ec;
  fs::path folder = template_folder / path_from_utf8(kRegisterFolder);
  return fs::exists(folder / path_from_utf8(register_template_name(kProgrammeKindDpo)), ec) &&
         fs::exists(folder / path_from_utf8(register_template_name(kProgrammeKindPo)), ec);
}

void run_pipeline(const std::string& workbook, const std::string& template_text,
                  const std::string& result_text, Date chosen_date, Reporter& reporter,
                  std::string_view time_stamp, std::vector<fs::path>& made) {
  reporter.progress("чтение", 0, 0);
  // Folders are checked before the workbook is opened, so a bad result folder is reported first.
  check_folders(template_text, result_text);
  require_result_folder(result_text);
  const fs::path template_folder = path_from_utf8(template_text);
  const fs::path result_folder = path_from_utf8(result_text);

  check_required_sheets(workbook);
  DescriptionSheet sheet = read_description(workbook);
  DataTable description = std::move(sheet.table);
  check_names(description, kRequiredParameters, workbook);
  // The kind is taken before the vocabulary check; a type outside its list would give "ПО", but
  // the check below throws first.
  const std::string kind(programme_kind(value_of(description, kProgrammeTypeParameter)));
  // Requires values in the first three parameters in sheet order, whatever their names.
  for (std::size_t i = 0; i < 3 && i < sheet.parameters.size(); ++i)
    if (!sheet.parameters[i].second)
      throw CourseError("NotFillMainValue", std::string(kNotFillMainValueMessage));
  // A typo in these two would otherwise reach the register workbook before the renderer
  // refuses it.
  check_course_vocabulary(value_of(description, kProgrammeTypeParameter),
                          value_of(description, kDocumentKindParameter));

  DataTable students =
      read_sheet(path_from_utf8(workbook), SheetChoice::named(std::string(kStudentsSheet)));
  check_names(students, kRequiredStudentColumns, workbook);
  students.drop_empty_rows();

  reporter.check_cancelled();
  reporter.progress("склонение ФИО", 0, 0);
  // When declension returns false, the run ends quietly with no documents, and the check workbook
  // is recorded only after it succeeds.
  if (!declension::declension_fio_by_case(students, result_folder, reporter)) return;
  made.push_back(result_folder / path_from_utf8(declension::kStudentsCheckWorkbook));
  if (students.has_column("ФИО_представителя"))
    declension::declension_lst_fio_columns_by_case(students, {"ФИО_представителя"});
  declension::declension_lst_fio_columns_by_case(description, kStaff);
  check_common_names(description, students);

  // The description and the student columns whose names contain "дата" are converted, by different
  // functions.
  convert_string_date(description, date_columns(description));
  for (std::size_t position : date_columns(students))
    convert_date_column(students, students.column_name(position));
  // Age groups are computed from the chosen date; their missing cells are blanked below.
  AgeGroups groups = create_age_border(students, chosen_date);
  // Each SNILS cell is replaced by its formatted digits or by an error text.
  students.map_column("СНИЛС", [](const Cell& cell) -> Cell { return check_snils(cell); });

  reporter.check_cancelled();
  reporter.progress("ФИС-ФРДО", 0, 0);
  if (register_templates_present(template_folder)) {
    if (auto path =
            create_fis_frdo(students, description, template_folder, result_folder, kind,
                            value_of(description, kDocumentKindParameter), reporter, time_stamp))
      made.push_back(*path);
  } else {
    reporter.message(
        MessageKind::Warning, kCourseTitle,
        "ПРЕДУПРЕЖДЕНИЕ !!!\n В папке " + template_text +
            " не найдена папка ФИС-ФРДО или файлы шаблонов в этой папке.\nВ папке ФИС-ФРДО "
            "должно быть 2 файла, эти файлы должны иметь название Шаблон ФИС-ФРДО ПО и Шаблон "
            "ФИС-ФРДО ДПО.\nОтсутствие этой папки НЕ ПОВЛИЯЕТ на создание остальных документов.");
  }

  GenerateDocsInput input;
  input.description = make_course_description(description);
  input.main_table = template_safe_columns(students);
  // Missing cells become a single blank, as in make_course_description.
  input.main_table.fill_missing(" ");
  groups.adults.fill_missing(" ");
  groups.minors.fill_missing(" ");
  input.template_folder = template_folder;
  input.result_folder = result_folder;
  input.kind = kind;
  input.form = PeopleForm::Individuals;
  // Points to the local `groups`, which outlives generate_docs because it is declared in this
  // function.
  input.age_groups = &groups;
  input.time_stamp = std::string(time_stamp);
  reporter.check_cancelled();
  reporter.progress("документ", 0, 0);
  generate_docs(input, reporter);
}

}  // namespace

// An empty entry means today. regex_search finds DD.MM.YYYY anywhere in the text, so surrounding
// words are ignored. An impossible day, such as 31 in month 02, fails ok(); year 0000 is also
// refused.
std::optional<Date> read_chosen_date(std::string_view entry, Date today) {
  if (entry.empty()) return today;
  static const std::regex pattern("([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(entry.begin(), entry.end(), match, pattern)) return std::nullopt;
  Date date{std::chrono::year(std::stoi(match[3].str())),
            std::chrono::month(static_cast<unsigned>(std::stoi(match[2].str()))),
            std::chrono::day(static_cast<unsigned>(std::stoi(match[1].str())))};
  if (!date.ok() || date.year() < std::chrono::year(1)) return std::nullopt;
  return date;
}

// Keeps only ASCII digits. Exactly 11 gives the form "123-456-789 01" from "12345678901". Any
// other count returns an error text with the original value and the number of digits found; a
// missing cell returns "Не заполнено".
std::string check_snils(const Cell& cell) {
  if (!cell) return "Не заполнено";
  std::string digits;
  for (char c : *cell)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() == 11)
    return digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6, 3) + " " +
           digits.substr(9, 2);
  return "Неправильное значение!В СНИЛС физического лица должно быть 11 цифр - " +
         std::string(*cell) + " -" + std::to_string(digits.size()) + " цифр";
}

// Entry point: every failure inside the pipeline is turned into a message, so none propagates to
// the caller.
void create_docs(const std::string& workbook, const std::string& template_folder,
                 const std::string& result_folder, Date chosen_date, Reporter& reporter,
                 std::string_view time_stamp) {
  report_course_failures(reporter, workbook, [&](std::vector<fs::path>& made) {
    run_pipeline(workbook, template_folder, result_folder, chosen_date, reporter, time_stamp, made);
  });
}

}  // namespace zorvik
