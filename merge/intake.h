// Turning the data sheet into the mail merge's contexts: name-column cleaning, date
// columns, and the folder column numbers typed on the form.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/data_table.h"

namespace zorvik::merge {

// The name column's cell: missing, empty or a single blank become "Не заполнено";
// any other text stays as it is.
std::string clean_value(const Cell& cell);

// Whether a column holds dates: its name, as text and in lower case, contains "дата".
bool is_date_column(const ColumnName& name);

// A cell's text as a date: "YYYY-MM-DD HH:MM:SS" (how the reader gives date cells),
// "DD.MM.YYYY", or any text with exactly eight digits read as DDMMYYYY. nullopt when
// the text is none of these or names no real calendar day.
std::optional<std::chrono::year_month_day> convert_other_to_date(std::string_view text);

// A date column's cell as the documents show it: "DD.MM.YYYY", or "" for anything that
// is not a date.
std::string create_other_doc_convert_date(std::string_view text);

// The typed folder column numbers as zero-based positions in typed order: points count
// as commas, every character but digits and commas is dropped, empty pieces are
// skipped, and 0 counts as 1. Throws NoMoreNumberColumn (none, or more than three) and
// NotNumberColumn (a position past `column_count`).
std::vector<std::size_t> prepare_entry_str(std::string_view typed, std::size_t column_count);

}  // namespace zorvik::merge
