// Helpers the course pipelines apply to their tables before rendering: dates in the form
// documents show them (DD.MM.YYYY), ages on a chosen date and the split into adults and
// minors, and the names that may serve as template placeholders.
//
// None of them reports or fails on data: a value that cannot be read becomes the empty
// text (dates) or no age. Only a table without the column asked for throws
// ColumnNotFound.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tables/data_table.h"

namespace zorvik {

// A calendar day; only year, month and day take part anywhere in these helpers.
using Date = std::chrono::year_month_day;

// Today's date in local time.
Date local_today();

// DD.MM.YYYY (two-digit day and month, four-digit year).
std::string format_document_date(Date date);

// The document form of a date, or the empty text when there is no date.
std::string create_doc_convert_date(const std::optional<Date>& date);

// Cell by cell date reading, in this order: "Нет статуса" gives no date; exactly
// YYYY-MM-DD HH:MM:SS naming a valid date and time, exactly DD.MM.YYYY and exactly
// YYYY-MM-DD naming a calendar day give that day; anything else (a missing cell, blanks
// around the date, fractional seconds, a two-digit year, 31.02.2024) gives no date.
std::optional<Date> convert_to_date(const Cell& cell);

// The whole-column reading of one value: missing and the empty text are no date (an
// empty optional inside); YYYY-MM-DD HH:MM:SS with optional fractional seconds,
// YYYY-MM-DD and DD.MM.YYYY (day first), blanks around them allowed, give the day; any
// other text is unreadable (nullopt).
std::optional<std::optional<Date>> read_column_date(const Cell& cell);

// Converts the columns at `positions` (0-based) of `table` in place and returns it: a
// column whose every cell reads as a date or no date gets each date in document form
// and the empty text for no date; a column holding any unreadable text becomes all empty
// texts, valid dates included. Afterwards no converted cell is missing.
DataTable& convert_string_date(DataTable& table, const std::vector<std::size_t>& positions);

// Rewrites every cell of `column` by convert_to_date: the document form, or the empty
// text. Throws ColumnNotFound.
void convert_date_column(DataTable& table, const ColumnName& column);

// Completed years between `birth` and `on`: the difference of the years, less one when
// (month, day) of `on` comes before that of `birth`; negative when `birth` lies after
// `on`. No age without a birth date.
std::optional<int> calculate_age(const std::optional<Date>& birth, Date on);

inline constexpr std::string_view kAgeColumn = "Текущий_возраст";
inline constexpr std::string_view kBirthDateColumn = "Дата_рождения";
inline constexpr int kAdultAge = 18;

struct AgeGroups {
  DataTable adults;  // age 18 or more
  DataTable minors;  // age below 18
};

// Splits the students by their age on `on`. `students` is taken by value, so the
// caller's table never gains the age column. The birth column "Дата_рождения" is read by
// convert_to_date (so raw date cells and document forms both work). Both results have
// every input column in order plus "Текущий_возраст" last (the age as whole-number text;
// a column of that name in the input is replaced), rows in input order with their
// labels; a student without a readable birth date is in neither. Throws ColumnNotFound
// when "Дата_рождения" is absent.
AgeGroups create_age_border(DataTable students, Date on);

// The pattern both pipelines use for the names that reach templates.
inline constexpr std::string_view kTemplateSafeNamePattern = "^[a-zA-ZЁёа-яА-Я_]+$";

struct NameSelection {
  std::vector<std::string> selected;  // names the pattern matches whole, in input order
  std::set<std::string> others;       // all the rest
};

// Splits `names` by whether the whole name matches `pattern` (ICU regular expression,
// Unicode-aware; std::invalid_argument when it does not compile).
NameSelection selection_name_column(const std::vector<std::string>& names,
                                    std::string_view pattern);
// The same for table column names; a name that is not text (a number or date header)
// never qualifies and goes to `others` in its text form.
NameSelection selection_name_column(const std::vector<ColumnName>& names, std::string_view pattern);

}  // namespace zorvik
