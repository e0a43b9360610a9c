// The mail merge's message boxes: the closing messages and the unknown-names warning.
#pragma once

#include <source_location>
#include <string>
#include <vector>

#include "run/reporter.h"

namespace zorvik::merge {

inline constexpr const char* kMergeDone = "Создание документов завершено!";

// The data workbook could not be read. Thrown by intake; its message is the only one the
// run shows.
struct ReadFailed {
  std::string path;    // the workbook, as chosen
  std::string reason;  // the reader's
};

// The warning for the names a template reads that no column provides, e.g.
// "В шаблоне есть имена, которых нет среди столбцов таблицы: {'ФИО_полность'}. Они
// напечатаны пустыми."
std::string unknown_names_warning(const std::vector<std::string>& names);

// Shows the error box for the failure being handled; call it only inside a catch block.
// Each failure maps to one fixed text under kMergeTitle; a template fault's text (syntax
// or rendering) ends with a line "Место ошибки: " and the place when the document layer
// told it. Access refusals and unforeseen failures are logged first, as seen at `where`.
// `written`, when given, is how many documents of how many the run had written: a full
// disk's message says it.
struct WrittenCount {
  std::size_t written = 0, total = 0;
};
void report_merge_failure(Reporter& reporter, const WrittenCount* written = nullptr,
                          std::source_location where = std::source_location::current());

}  // namespace zorvik::merge
