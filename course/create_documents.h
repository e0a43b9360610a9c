// Course documents for individual students: the pipeline behind the first tab.
//
// create_docs() reads the course workbook, checks it, declines every full name, converts
// dates and СНИЛС numbers, splits the students into adults and minors on the chosen date,
// writes the ФИС ФРДО register workbook when its templates are present and renders the
// whole template folder (course/generate_docs.h). Files are written in this order: the
// students' declension check workbook, the register workbook, the documents. Every
// outcome is a message box; what was written before a failure stays.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/reporter.h"
#include "tables/course_data.h"
#include "tables/data_table.h"

namespace zorvik {

inline constexpr std::string_view kDateEntryMessage =
    "На шаге 4 введено некорректное значение даты на которую нужно считать текущий "
    "возраст.\nВведите дату в формате: ДД.ММ.ГГГГ например 14.06.2024";
inline constexpr std::string_view kChoosePathsMessage =
    "Выберите файл с данными и папку куда будет генерироваться файл";
inline constexpr std::string_view kNotFillMainValueMessage =
    "Заполните значения: Наименование_программы,Тип_программы,\nВид_документа !";

// The date typed on the form: `today` when the text is empty; otherwise the first
// DD.MM.YYYY found in it (other text may stand around it), read day first; nullopt when
// there is none or it names no calendar day (12.25.2024 included).
std::optional<Date> read_chosen_date(std::string_view entry, Date today);

// One СНИЛС cell: "Не заполнено" when missing; the 11 digits grouped as 123-456-789 01;
// otherwise the wrong-value text with the cell and the number of digits found.
std::string check_snils(const Cell& cell);

// The pipeline. Paths are UTF-8 text as chosen; `chosen_date` is the day ages are
// counted on. `time_stamp` (HH_MM_SS) names the time-stamped files; empty means the local
// time when each is written.
void create_docs(const std::string& workbook, const std::string& template_folder,
                 const std::string& result_folder, Date chosen_date, Reporter& reporter,
                 std::string_view time_stamp = {});

}  // namespace zorvik
