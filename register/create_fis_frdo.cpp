/*
 * Fills the register's upload template for one course. create_fis_frdo rejects an unknown kind,
 * normalises the caller's "Пол" column, and checks that the template exists and that both tables
 * hold every column the mapping needs. It then builds a sheet patch with write_data_fis_frdo from
 * register_mapping and writes a patched copy of the template. Each problem it expects is reported
 * as a warning or an error, after which it returns nullopt and writes nothing.
 */
#include "register/create_fis_frdo.h"

#include <stdexcept>

#include <fmt/format.h>

#include "base/fs.h"
#include "office/xlsx/xlsx_reader.h"
#include "register/time_stamp.h"
#include "run/russian_reason.h"
#include "tables/name_set.h"
#include "text/unicode.h"

namespace zorvik {
namespace {

constexpr std::string_view kSexColumn = "Пол";
constexpr std::string_view kSurnameColumn = "Фамилия";

// Compares exactly, with nothing trimmed or case-folded. Any other kind throws, so every caller
// rejects a bad kind before it reads or writes anything.
bool is_dpo(std::string_view kind) {
  if (kind == "ДПО") return true;
  if (kind == "ПО") return false;
  throw std::invalid_argument("programme kind must be ДПО or ПО, not " + std::string(kind));
}

// The reason goes between the fixed heading and the closing line, so callers start it with a
// lowercase phrase or with "\n".
void warn(Reporter& reporter, const std::string& reason) {
  reporter.message(MessageKind::Warning, kRegisterTitle,
                   fmt::format("ПРЕДУПРЕЖДЕНИЕ !!!\nФайл для ФИС-ФРДО не создан: {}\n"
                               "Остальные документы создаются как обычно.",
                               reason));
}

// A missing cell gives an empty value, which clears the sheet cell. A present but empty string is
// passed on as text.
xlsx::PatchValue text_value(const Cell& cell) {
  return cell ? xlsx::PatchValue::text(std::string(*cell)) : xlsx::PatchValue::empty();
}

// For Volume, a missing, empty or partly non-digit cell gives the message, so "72 ч." and "-72"
// are refused. The digits are kept as a string, so no length overflows. Leading zeros are dropped:
// "0072" gives 72, and "000" finds no non-zero character and gives 0.
xlsx::PatchValue course_value(const Cell& cell, CourseConversion conversion) {
  switch (conversion) {
    case CourseConversion::None:
      return text_value(cell);
    case CourseConversion::Year:
      if (auto year = find_year(cell)) return xlsx::PatchValue::number(*year);
      return xlsx::PatchValue::text(std::string(kYearMessage));
    case CourseConversion::Volume: {
      if (!cell || cell->empty() || cell->find_first_not_of("0123456789") != std::string::npos)
        return xlsx::PatchValue::text(std::string(kVolumeMessage));
      std::size_t first = cell->find_first_not_of('0');
      return xlsx::PatchValue::number(
          first == std::string::npos ? "0" : std::string(cell->substr(first)));
    }
  }
  // Reached only by a value outside the three enumerators.
  return xlsx::PatchValue::empty();
}

// The names of `needed` that `table` lacks, in their order.
template <typename Names>
std::vector<std::string> missing_columns(const DataTable& table, const Names& needed) {
  // Names may be the string_view array kDiplomaColumns or a vector of strings; each is turned into
  // a ColumnName for the lookup.
  std::vector<std::string> missing;
  for (const auto& name : needed)
    if (!table.has_column(ColumnName(std::string(name)))) missing.push_back(std::string(name));
  return missing;
}

}  // namespace

// Calls is_dpo, so any kind other than "ДПО" or "ПО" throws before a name is built.
std::string register_template_name(std::string_view kind) {
  return fmt::format("Шаблон ФИС-ФРДО {}.xlsx", is_dpo(kind) ? "ДПО" : "ПО");
}

// Only the first code point is decoded and lowercased, so "МУЖ" and "ж." pass. A Latin M or a
// leading space gives the message.
std::string replace_sex(const Cell& cell) {
  if (cell && !cell->empty()) {
    std::size_t pos = 0;
    const char32_t first = text::to_lower(text::decode_utf8(*cell, pos));
    if (first == U'м') return "Муж";
    if (first == U'ж') return "Жен";
  }
  return fmt::format(
      "Неправильное обозначение пола - {}. Допустимы только варианты начинающиеся на М(м) или "
      "Ж(ж)",
      cell_text(cell));
}

// Columns are 1-based. For ДПО, the students' fields go to 7–9, the diploma fields to 15–18, the
// course fields to 10, 11, 14 and 19–21, and Фамилия … СНИЛС to 22–27 (V … AA). For ПО, the course
// fields go to 10–16 and the names to 17–22.
RegisterMapping register_mapping(std::string_view kind, bool with_diploma,
                                 std::string_view document_kind) {
  const bool dpo = is_dpo(kind);
  RegisterMapping mapping;
  mapping.constants = {
      {"Вид_документа", std::string(document_kind), 1},
      {"Статус документа", "Оригинал", 2},
      {"Подтверждение утраты", "Нет", 3},
      {"Подтверждение обмена", "Нет", 4},
      {"Подтверждение уничтожения", "Нет", 5},
      {"Серия документа", "нет", 6},
      {"Форма получения образования на момент прекращения образовательных отношений",
       "в образовательной организации", dpo ? 30u : 26u},
  };
  mapping.students = {{"Номер_удостоверения", 7}, {"Дата_выдачи", 8}, {"Рег_номер", 9}};
  // With i from 0 to 3, the four diploma fields land in columns 15–18 (O–R).
  if (dpo && with_diploma)
    for (std::uint32_t i = 0; i < 4; ++i)
      mapping.students.push_back({std::string(kDiplomaColumns[i]), 15 + i});
  const std::uint32_t names = dpo ? 22 : 17;  // Фамилия … СНИЛС follow one another
  // The post-increment uses i before raising it, so Фамилия gets `names` itself and СНИЛС gets
  // names + 5.
  for (std::uint32_t i = 0;
       const char* name : {"Фамилия", "Имя", "Отчество", "Дата_рождения", "Пол", "СНИЛС"})
    mapping.students.push_back({name, names + i++});

  mapping.course = {{"Тип_программы", 10},
                    {"Наименование_программы", 11},
                    {"Квалификация_профессия_специальность", dpo ? 14u : 12u}};
  if (!dpo) mapping.course.push_back({"Разряд_класс", 13});
  // Start year, end year and volume take three consecutive columns: 19–21 for ДПО, 14–16 for ПО.
  const std::uint32_t years = dpo ? 19 : 14;
  mapping.course.push_back({"Дата_начало", years, CourseConversion::Year});
  mapping.course.push_back({"Дата_конец", years + 1, CourseConversion::Year});
  mapping.course.push_back({"Объём", years + 2, CourseConversion::Volume});

  // These are applied after the fitted widths and so override them, even for columns that hold no
  // data.
  if (dpo)
    mapping.fixed_widths = {{10, 50}, {19, 20}, {20, 20}, {21, 20}, {30, 30}, {31, 20}};
  else
    mapping.fixed_widths = {{10, 50}, {11, 50}, {12, 70}, {13, 20}, {19, 20}, {20, 20},
                            {21, 20}, {23, 20}, {26, 30}, {30, 30}, {31, 20}};
  return mapping;
}

std::optional<int> find_year(const Cell& value) {
  if (!value) return std::nullopt;
  const std::string_view text = *value;
  // `run` counts consecutive ASCII digits and restarts at zero on any other byte. The loop returns
  // at the fourth digit, so "12345" gives 1234, "2024-09-01" gives 2024 and "24" gives nothing.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    run = (text[i] >= '0' && text[i] <= '9') ? run + 1 : 0;
    if (run == 4) return std::stoi(std::string(text.substr(i - 3, 4)));
  }
  return std::nullopt;
}

xlsx::SheetPatch write_data_fis_frdo(const DataTable& students, const DataTable& description,
                                     const RegisterMapping& mapping) {
  // The row count comes from the Фамилия column, and each mapped student column is indexed up to
  // it. The sheet's rows start at 2 because row 1 holds the template's header.
  const std::uint32_t rows =
      static_cast<std::uint32_t>(students.column(ColumnName(kSurnameColumn)).size());
  xlsx::SheetPatch patch;
  for (const RegisterColumn& column : mapping.students) {
    const Column& cells = students.column(ColumnName(column.name));
    for (std::uint32_t row = 0; row < rows; ++row)
      patch.set(row + 2, column.column, text_value(cells[row]));
  }
  for (const RegisterCourseColumn& column : mapping.course) {
    // The course has one row. Its first cell is converted once, and the same value goes to every
    // student row. An empty description column becomes a missing cell, so Year and Volume write
    // their messages.
    const Column& cells = description.column(ColumnName(column.name));
    const xlsx::PatchValue value =
        course_value(cells.empty() ? Cell() : cells[0], column.conversion);
    for (std::uint32_t row = 0; row < rows; ++row) patch.set(row + 2, column.column, value);
  }
  // Constants are written per student row, so a table with no students leaves every cell untouched
  // and changes only the widths.
  for (const RegisterConstant& constant : mapping.constants)
    for (std::uint32_t row = 0; row < rows; ++row)
      patch.set(row + 2, constant.column, xlsx::PatchValue::text(constant.value));
  patch.fit_column_widths();
  for (const auto& [column, width] : mapping.fixed_widths) patch.set_column_width(column, width);
  return patch;
}

std::optional<std::filesystem::path> create_fis_frdo(
    DataTable& students, const DataTable& description, const std::filesystem::path& template_folder,
    const std::filesystem::path& result_folder, std::string_view kind,
    std::string_view document_kind, Reporter& reporter, std::string_view time_stamp) {
  const bool dpo = is_dpo(kind);
  // Two runs with the same stamp name the same target file.
  const std::string stamp = time_stamp.empty() ? local_time_stamp() : std::string(time_stamp);

  // This is done before any check that can fail, so the caller's table holds the normalised values
  // even when no register is written.
  if (students.has_column(ColumnName(kSexColumn)))
    students.map_column(ColumnName(kSexColumn),
                        [](const Cell& cell) -> Cell { return replace_sex(cell); });

  const auto template_path = template_folder / path_from_utf8(kRegisterFolder) /
                             path_from_utf8(register_template_name(kind));
  if (!std::filesystem::is_regular_file(template_path)) {
    reporter.message(MessageKind::Error, kRegisterTitle,
                     fmt::format("В папке {}/ФИС-ФРДО не найден файл шаблона ФИС-ФРДО.\nФайлы "
                                 "должны иметь название - Шаблон ФИС-ФРДО ДПО и Шаблон ФИС-ФРДО ПО",
                                 path_to_utf8(template_folder)));
    return std::nullopt;
  }

  // The diploma columns are used only when all four are present; if any one is missing, all four
  // are left out.
  bool with_diploma = dpo && missing_columns(students, kDiplomaColumns).empty();
  const RegisterMapping mapping = register_mapping(kind, with_diploma, document_kind);
  std::vector<std::string> student_names, course_names;
  for (const auto& column : mapping.students) student_names.push_back(column.name);
  for (const auto& column : mapping.course) course_names.push_back(column.name);
  // Both tables are checked in full before anything is written. The message can therefore list
  // every missing name, and write_data_fis_frdo cannot throw ColumnNotFound here.
  const auto missing_students = missing_columns(students, student_names);
  const auto missing_course = missing_columns(description, course_names);
  if (!missing_students.empty() || !missing_course.empty()) {
    std::string reason;
    if (!missing_students.empty())
      reason +=
          fmt::format("\nна листе Данные физлиц не найдены колонки {}", name_set(missing_students));
    if (!missing_course.empty())
      reason +=
          fmt::format("\nна листе Описание не найдены параметры {}", name_set(missing_course));
    warn(reporter, reason + "\nДобавьте их и запустите создание документов снова.");
    return std::nullopt;
  }

  const xlsx::SheetPatch patch = write_data_fis_frdo(students, description, mapping);
  reporter.check_cancelled();  // the register is written whole or not at all
  const auto folder = result_folder / path_from_utf8(kRegisterFolder);
  const auto target =
      folder / path_from_utf8(fmt::format("ФИС-ФРДО {} {}.xlsx", dpo ? "ДПО" : "ПО", stamp));
  try {
    // The folder is created inside the try, so a PathNotFound while creating it is also turned
    // into a warning.
    zorvik::create_directories(folder);
    xlsx::patch_workbook(template_path, target, kRegisterSheet, patch);
  } catch (const SheetNotFound&) {
    warn(reporter, fmt::format("в файле шаблона {} нет листа Шаблон.\nДанные для ФИС-ФРДО "
                               "записываются на лист с названием Шаблон.",
                               path_to_utf8(template_path)));
    return std::nullopt;
  } catch (const WorkbookError& error) {
    warn(reporter, fmt::format("файл шаблона {} не удалось прочитать как книгу Excel ({}).\n"
                               "Сохраните шаблон заново в формате .xlsx.",
                               path_to_utf8(template_path), russian_reason(error.what())));
    return std::nullopt;
  } catch (const FileSystemError& error) {
    // Only a missing or too-long path becomes a warning; other file-system failures, such as
    // refused access, go on to the caller.
    if (error.failure() != FsFailure::PathNotFound) throw;
    warn(reporter, fmt::format("не удалось создать файл {}\n(путь слишком длинный или папка не "
                               "найдена).\nВыберите более короткий путь к итоговой папке.",
                               path_to_utf8(target)));
    return std::nullopt;
  }
  return target;
}

}  // namespace zorvik
