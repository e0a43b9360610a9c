// List processing: cleaning and checking a personal-data list and writing its reports.
//
// prepare_list reads the first sheet of a workbook, cleans every cell and applies the
// column rules (listproc/cell_rules.h), marks words of mixed alphabets
// (listproc/mixing.h), and writes into the result folder, one after another:
//   "Дубликаты в каждой колонке HH_MM_SS.xlsx"                   (duplicates option)
//   "Смешения русских и английских букв в словах HH_MM_SS.xlsx"   (mixed-alphabet option)
//   "Количество HH_MM_SS.xlsx"                                    (always)
//   "Дубли по нескольким колонкам HH_MM_SS.xlsx" or "Дублей не обнаружено.xlsx"
//                                                                (several-columns option)
//   "Обработанный SOURCE HH_MM_SS.xlsx"                           (always)
//   "Ошибки SOURCE.xlsx" or "Ошибок SOURCE.xlsx"                  (always)
// and ends with one message box. A failure ends the run with one error box; the
// workbooks written before it stay.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "base/error.h"
#include "run/reporter.h"

namespace zorvik::listproc {

inline constexpr std::string_view kTitle = "Зорвик Создание документов ДПО,ПО";
inline constexpr std::string_view kReadFailureTitle =
    "Ларма Обработка таблиц и создание документов";

// The user's text names no column. Kind "NoMoreNumberColumn".
class NoMoreNumberColumn : public Error {
 public:
  explicit NoMoreNumberColumn(std::source_location where = std::source_location::current())
      : Error("NoMoreNumberColumn", "no column number given", where) {}
};

// A column number beyond the table. Kind "NotNumberColumn".
class NotNumberColumn : public Error {
 public:
  explicit NotNumberColumn(std::size_t columns,
                           std::source_location where = std::source_location::current())
      : Error("NotNumberColumn",
              "a column number exceeds the table's " + std::to_string(columns) + " columns",
              where) {}
};

// `checkbox_*` are "Yes" or "No" (anything else counts as "No"); `number_dupl_columns`
// is read only when `checkbox_many_dupl` is "Yes".
void prepare_list(std::string_view file_data, std::string_view path_end_folder,
                  std::string_view checkbox_dupl, std::string_view checkbox_mix_alphabets,
                  std::string_view checkbox_many_dupl, std::string_view number_dupl_columns,
                  Reporter& reporter);

// The chosen file's name without folder and ending: the part before ".xlsx" (when the path
// ends with it) or before the first ".xlsm", after the last "/".
std::string source_name(std::string_view path);

// The local time as HH_MM_SS.
std::string time_stamp();

}  // namespace zorvik::listproc
