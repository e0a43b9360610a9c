// The ФИС ФРДО register workbook: the register's upload template, filled for one course.
//
// The users keep their copies of the upload template in the template folder's
// sub-folder "ФИС-ФРДО": "Шаблон ФИС-ФРДО ДПО.xlsx" and "Шаблон ФИС-ФРДО ПО.xlsx". The
// export fills the sheet "Шаблон" of the one for the course's programme kind — one row
// per student from row 2, by fixed column numbers — sets that sheet's column widths and
// saves the result in the result folder's "ФИС-ФРДО" as "ФИС-ФРДО ДПО HH_MM_SS.xlsx" (or
// ПО). Only those cell values and widths change; everything else in the user's workbook
// is kept as it is (office/xlsx/xlsx_patcher.h). The template itself is never changed.
//
// Data problems never stop the export: a start or end date without a four-digit year, a
// volume that is not a whole number and a sex that is neither м… nor ж… are written as
// fixed Russian messages into the cells concerned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/xlsx/xlsx_patcher.h"
#include "run/reporter.h"
#include "tables/data_table.h"

namespace zorvik {

inline constexpr std::string_view kRegisterTitle = "Создание документов ДПО,ПО";
inline constexpr std::string_view kRegisterFolder = "ФИС-ФРДО";
inline constexpr std::string_view kRegisterSheet = "Шаблон";

inline constexpr std::string_view kYearMessage =
    "Не найден год в формате ГГГГ. Проверьте правильность написания";
inline constexpr std::string_view kVolumeMessage =
    "Некорректное значение. Должно быть указано целое число";

// The template file of a programme kind ("ДПО" or "ПО"): "Шаблон ФИС-ФРДО ДПО.xlsx".
std::string register_template_name(std::string_view kind);

// One "Пол" cell: "Муж" when its first character is the Cyrillic м in either case, "Жен"
// for ж, otherwise the message naming the value (a missing cell shows as nan). Nothing is
// trimmed first.
std::string replace_sex(const Cell& cell);

// How a course value is turned into what the register gets.
enum class CourseConversion : std::uint8_t {
  None,    // the text as it is
  Year,    // the first four consecutive digits, as a number; else kYearMessage
  Volume,  // all digits: the whole number; else kVolumeMessage
};

struct RegisterColumn {
  std::string name;      // student or description column; the field name of a constant
  std::uint32_t column;  // 1 is column A
};
struct RegisterCourseColumn {
  std::string name;
  std::uint32_t column;
  CourseConversion conversion = CourseConversion::None;
};
struct RegisterConstant {
  std::string field;
  std::string value;
  std::uint32_t column;
};

// Where everything goes in one template.
struct RegisterMapping {
  std::vector<RegisterColumn> students;
  std::vector<RegisterCourseColumn> course;
  std::vector<RegisterConstant> constants;
  std::vector<std::pair<std::uint32_t, double>> fixed_widths;
};

// The four diploma columns written for "ДПО" only when a student table has all of them.
inline constexpr std::string_view kDiplomaColumns[] = {"Уровень_образования", "Фамилия_в_дипломе",
                                                       "Серия_диплома", "Номер_диплома"};

// The mapping of kind "ДПО" (with or without the diploma columns) or "ПО"
// (std::invalid_argument for another kind); `document_kind` is the first constant.
RegisterMapping register_mapping(std::string_view kind, bool with_diploma,
                                 std::string_view document_kind);

// The first run of four ASCII digits of `value` as a whole number.
std::optional<int> find_year(const Cell& value);

// The cells of the register sheet for the students (rows 2 … n+1, n the rows of the
// student table) and the course (the one row of `description`), with widths fitted
// and the mapping's fixed widths. Years and the volume are numbers, all else text; a
// missing value clears its cell. Throws ColumnNotFound for a column the mapping names
// that a table lacks.
xlsx::SheetPatch write_data_fis_frdo(const DataTable& students, const DataTable& description,
                                     const RegisterMapping& mapping);

// Writes the register workbook for `kind` ("ДПО" or "ПО") and returns its path.
//
// Replaces every "Пол" cell of `students` by replace_sex() first: what the caller
// renders from the table afterwards shows the normalised values.
//
// Reported to `reporter` (title kRegisterTitle), after which nothing is written and
// nullopt is returned, so the caller goes on with its documents:
// - the template file is missing: the error message naming the template folder;
// - a student column or description parameter the register needs is missing (the
//   callers do not check "Дата_выдачи"), the template is no readable workbook or has no
//   sheet "Шаблон", the register folder or file cannot be created because its path does
//   not exist or is too long: a warning naming what is wrong.
// Other file-system refusals (a register file open in another program, no permission)
// pass to the caller as FileSystemError.
//
// `time_stamp` (HH_MM_SS) names the file; empty means the local time now.
std::optional<std::filesystem::path> create_fis_frdo(
    DataTable& students, const DataTable& description, const std::filesystem::path& template_folder,
    const std::filesystem::path& result_folder, std::string_view kind,
    std::string_view document_kind, Reporter& reporter, std::string_view time_stamp = {});

}  // namespace zorvik
