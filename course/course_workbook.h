// The course workbook as both course pipelines read it, and the failures they share.
//
// The workbook holds the sheets "Описание" (one parameter per row: name in column A,
// value in column B, captions in row 1), "Данные физлиц" (students) and "Данные юрлиц"
// (customers); each pipeline requires all three.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "course/course_description.h"
#include "run/reporter.h"
#include "tables/data_table.h"

namespace zorvik {

inline constexpr std::string_view kDescriptionSheet = "Описание";
inline constexpr std::string_view kStudentsSheet = "Данные физлиц";
inline constexpr std::string_view kCustomersSheet = "Данные юрлиц";

inline constexpr std::string_view kAccessRefusedMessage = "Закройте файлы созданные программой";
inline constexpr std::string_view kDocumentErrorTitle =
    "Ларма Обработка таблиц и создание документов";

// Refuses (SamePathFolder) a result folder whose path text or real path equals the
// template folder's, and (ResultInsideTemplates) one whose real path lies inside it: a
// later run would take the results for templates.
void check_folders(const std::string& template_folder, const std::string& result_folder);

// Refuses (NotReqSheet) a workbook that lacks one of the three sheets. A workbook that
// cannot be read at all is a WorkbookError or FileSystemError.
void check_required_sheets(const std::string& workbook);

// The sheet "Описание": parameters in sheet order after skipping rows whose name and
// value are both empty, values with white space normalised (missing stays missing).
struct DescriptionSheet {
  std::string caption;  // the caption of column A in row 1
  std::vector<std::pair<std::string, Cell>> parameters;
  // One row (label 0) whose columns are the parameter names: a name given twice keeps
  // its first place and its last value.
  DataTable table;
};
DescriptionSheet read_description(const std::string& workbook);

// Refuses (NotNameColumn) a table that lacks one of `required`, naming the workbook as
// chosen and the missing names.
void check_names(const DataTable& table, const std::vector<std::string_view>& required,
                 const std::string& workbook);

// Refuses (SameNameColumn) names found both in the description and in the list.
void check_common_names(const DataTable& description, const DataTable& list);

// The positions of the columns whose name, in lower case, contains "дата".
std::vector<std::size_t> date_columns(const DataTable& table);

// The table restricted to its template-safe columns, in table order.
DataTable template_safe_columns(const DataTable& table);

// The template-safe parameters of the one-row description table; missing values become
// a single blank.
CourseDescription make_course_description(const DataTable& description);

// Runs `body` and turns what it throws into the course pipelines' message boxes:
// their own refusals, a result folder that does not exist, vocabulary errors, files held open or
// paths refused, templates that are no .docx document or fail while being filled in, unreadable
// workbooks; anything else is logged and reported as a general failure. `body` adds to `made` the
// files it writes before the documents (the register, the check workbook), which a run
// stopped before the documents names.
void report_course_failures(
    Reporter& reporter, const std::string& workbook,
    const std::function<void(std::vector<std::filesystem::path>& made)>& body);

}  // namespace zorvik
