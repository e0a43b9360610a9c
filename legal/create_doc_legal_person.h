// Course documents for legal entities: the pipeline behind the second tab.
//
// create_docs_legal_person() reads the same course workbook as the first tab, but its
// list is the sheet "Данные юрлиц" (one row per customer organisation, empty rows
// included). It declines the customers' signatories ("Заказчик") and writes their
// declension check workbook, declines the course staff, converts dates by whole
// columns and renders the template folder with per-customer files named by
// "Организация_заказчика". It counts no ages: folders meant for adults or minors are
// left out with a warning naming them. No СНИЛС, no register workbook. Every outcome is
// a message box; what was written before a failure stays.
#pragma once

#include <string>
#include <string_view>

#include "run/reporter.h"

namespace zorvik {

inline constexpr std::string_view kLegalLauncherTitle = "Создание документов ДПО,ПО";
inline constexpr std::string_view kDescriptionCaption = "Наименование параметра";

// The pipeline. Paths are UTF-8 text as chosen. `time_stamp` (HH_MM_SS) names the
// time-stamped files; empty means the local time when each is written.
void create_docs_legal_person(const std::string& workbook, const std::string& template_folder,
                              const std::string& result_folder, Reporter& reporter,
                              std::string_view time_stamp = {});

}  // namespace zorvik
