// Declension of full-name columns of a table, and the declension check workbook.
//
// The course pipelines hand their tables here before rendering, so that a template can
// use a person's name in any case and with initials simply by naming a column:
// {{ ФИ_дат_падеж }}, {{ Руководитель_ИФ_пробел }}. The derived column names are the
// users' template vocabulary and are fixed letter for letter and in order.
//
// - declension_fio_by_case: a student table with "ФИО" or with "Фамилия", "Имя",
//   "Отчество" gets all four, plus the 44 student columns right after "ФИО"; the check
//   workbook goes into the result folder so the user can look over every form.
// - declension_lst_fio_columns_by_case: any named full-name column C gets the 29
//   columns C_<suffix>.
//
// Every derived cell is text; the failure texts of decl_case.h stand where a name cannot
// be handled.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "declension/decl_case.h"
#include "run/reporter.h"
#include "tables/data_table.h"

namespace zorvik::declension {

inline constexpr std::size_t kStudentColumnCount = 44;
inline constexpr std::size_t kNamedColumnCount = 29;

// The 44 columns derived for a student table, in order: the five cases, the nominative
// initials (ФИ, ИФ, ФИ_пробел, ИФ_пробел), the four initials forms of each case, and the
// last, first and middle name of each case.
extern const std::array<std::string_view, kStudentColumnCount> kStudentColumns;
// The 29 suffixes of a named column C (C_Родительный_падеж … C_ИФ_пред_падеж_пробел): the
// first 29 student columns.
extern const std::array<std::string_view, kNamedColumnCount> kNamedColumnSuffixes;

inline constexpr std::string_view kMessageTitle = "Зорвик Создание документов ДПО,ПО";
inline constexpr std::string_view kStudentsCheckWorkbook =
    "Проверка правильности склонения ФИО слушателей.xlsx";
inline constexpr std::string_view kCustomersCheckWorkbook =
    "Проверка правильности склонения ФИО заказчиков.xlsx";

inline constexpr std::string_view kFioTogetherMessage =
    "На листе Данные физлиц одновременно находятся колонки ФИО, Фамилия,Имя, Отчество.\n"
    "Удалите колонку ФИО или колонки Фамилия,Имя,Отчество";
inline constexpr std::string_view kNotFioPartMessage = "Не найдены колонки Фамилия,Имя,Отчество!";
inline constexpr std::string_view kPathNotFoundMessage =
    "Перенесите файлы, конечную папку с которой вы работете в корень диска. Проблема может "
    "быть\n в слишком длинном пути к обрабатываемым файлам или конечной папке.";

// The 44 student columns of one cleaned full name, in the order of kStudentColumns.
std::array<std::string, kStudentColumnCount> student_columns_of(std::string_view full_name);
// The 29 columns of a named column for one cleaned full name.
std::array<std::string, kNamedColumnCount> named_columns_of(std::string_view full_name);

// Declines the student table in place (see the header comment), writes the check workbook
// kStudentsCheckWorkbook into `result_folder`, and returns true. On a recognised failure
// it reports one error message through `reporter` and returns false:
//   - "ФИО", "Фамилия", "Имя" and "Отчество" all present (FIOTogether);
//   - no "ФИО" and not all of "Фамилия", "Имя", "Отчество" (NotFIOPart);
//   - the result folder does not exist or the path is too long;
//   - the table already has a column named like one of the 44 (after the check workbook
//     has been written; the message names the clashing columns).
// A check workbook held open by an office program, and other file-system refusals, pass
// to the caller as FileSystemError.
[[nodiscard]] bool declension_fio_by_case(DataTable& table,
                                          const std::filesystem::path& result_folder,
                                          Reporter& reporter);

// The same declension without the check workbook, for callers that only want the
// columns (the command line). Throws Error of kind "FIOTogether", "NotFIOPart" or
// "DeclensionColumnClash" with the messages above.
void decline_student_table(DataTable& table);

// For each of `columns` in order: missing cells become the empty text and every cell is
// trimmed, then its 29 derived columns are set (overwritten where they stand, otherwise
// appended). The columns must exist (ColumnNotFound otherwise). Returns `table`.
DataTable& declension_lst_fio_columns_by_case(DataTable& table,
                                              const std::vector<ColumnName>& columns);

// Writes `columns` of `table` to a new workbook at `path` with the single sheet "Sheet":
// the names in row 1, one table row per following row, every value as text without
// styles, widths by the width rule. Replaces an existing file.
// Throws FileSystemError and WorkbookWriteError.
void write_check_workbook(const std::filesystem::path& path, const DataTable& table,
                          const std::vector<ColumnName>& columns);

}  // namespace zorvik::declension
