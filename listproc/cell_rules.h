// Cleaning and checking the cells of a personal-data list.
//
// Every cell first loses its outer white space and has each inner run of white space
// collapsed to one blank. Then each column whose name says what it holds goes through
// the rule of its kind: parts of a full name are capitalised; dates, СНИЛС, ИНН, the
// passport series, number and issuing-unit code are brought into one form or replaced
// by a text beginning "Ошибка" that says what is wrong; telephones keep their digits and
// e-mail addresses lose their white space. The rules never fail and never drop a row:
// every outcome is a cell text.
//
// The texts "Ошибка: Не заполнено" (a missing value that is an error) and "Не заполнено"
// (a missing СНИЛС or issuing-unit code, which is not) replace missing cells.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "tables/data_table.h"

namespace zorvik::listproc {

inline constexpr std::string_view kErrorWord = "Ошибка";
inline constexpr std::string_view kNotFilled = "Не заполнено";
inline constexpr std::string_view kNotFilledError = "Ошибка: Не заполнено";

// Whether a cell holds an error text: text that contains "Ошибка". Missing never does.
bool is_error_text(std::string_view text);
inline bool is_error_cell(const Cell& cell) {
  return cell && is_error_text(*cell);
}

// --- General cleaning ---

// Missing stays missing; text is trimmed and inner white-space runs become one blank.
Cell clean_white_space(const Cell& cell);

// --- Names ---

// "Не заполнено" and "Ошибка: Не заполнено" stay; any other text is cut at single blanks
// and every word starts with a capital and goes on in small letters. Each part of a
// hyphenated word is capitalised: «анна-мария» -> «Анна-Мария».
std::string capitalize_fio(std::string_view text);
// The whole name rule for one cell.
std::string fio_cell(const Cell& cell);

// --- Dates ---

struct CalendarDate {
  int year = 0, month = 0, day = 0;
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

bool is_real_date(int year, int month, int day);
// Today's date on the local clock.
CalendarDate local_today();
// DD.MM.YYYY.
std::string format_date(const CalendarDate& date);

// A date, or the error text that replaces an unreadable or future one.
using DateReading = std::variant<CalendarDate, std::string>;

// Reads a cleaned cell text as a date: a text holding "Ошибка" comes back unchanged;
// then YYYY-MM-DD HH:MM:SS (as dates read from workbooks), DD.MM.YYYY, YYYY-MM-DD, and
// finally any text holding exactly eight digits, taken as DDMMYYYY.
DateReading convert_to_date_prep_list(std::string_view text, const CalendarDate& today);
// A date as DD.MM.YYYY; a text as "Ошибка - " + text.
std::string create_doc_convert_date(const DateReading& reading);
// The whole date rule for one cell.
std::string date_cell(const Cell& cell, const CalendarDate& today);

// --- Digit rules ---

// The ASCII digits of `text`, in order.
std::string digits_of(std::string_view text);

std::string check_snils(const Cell& cell);
std::string check_inn(const Cell& cell);
std::string check_series_passport(const Cell& cell);
std::string check_number_passport(const Cell& cell);
std::string check_code_passport(const Cell& cell);
std::string check_phone_number(const Cell& cell);
// Missing: "Ошибка: Не заполнено"; text: every white-space character removed.
std::string clean_email(const Cell& cell);

// --- Which columns take which rule ---

// Whether the lower-cased `name` holds both words on one of its lines (lines end at
// line feeds).
bool words_on_one_line(std::string_view lower_name, std::string_view first,
                       std::string_view second);

struct ColumnKinds {
  bool fio = false, date = false, snils = false, inn = false;
  bool passport_series = false, passport_number = false, passport_code = false;
  bool phone = false, email = false;
};
ColumnKinds column_kinds(std::string_view column_name);

// General cleaning of every cell, of the table or of one column.
void clean_table(DataTable& table);
void clean_column(DataTable& table, std::size_t column);
// The column rules, in their order (names, dates, СНИЛС, ИНН, passport, telephone,
// e-mail); `today` limits the dates. Each column's rules read and write that column
// only, so different columns may be done at the same time on different threads.
void apply_column_rules(DataTable& table, const CalendarDate& today);
// The rules of the kinds `kinds` (as column_kinds() gives them) for one column.
void apply_column_rules(DataTable& table, std::size_t column, const ColumnKinds& kinds,
                        const CalendarDate& today);

}  // namespace zorvik::listproc
