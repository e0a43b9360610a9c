/*
 * Reads dates from table cells in three exact text forms, writes them back as DD.MM.YYYY, computes
 * ages, splits students into adults and minors, and sorts header names by a regular expression.
 * The small parsers check length and separator positions first, read digits with digits_at, and
 * leave calendar validity to make_date. convert_to_date and read_column_date combine the parsers
 * in different orders and with different leniency: trimming, fractional seconds and blank text.
 * The table functions read or rewrite whole columns through DataTable and call these readers cell
 * by cell.
 */
#include "tables/course_data.h"

#include <ctime>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "base/system_io.h"
#include "text/unicode.h"

namespace zorvik {
namespace {

using namespace std::chrono;

// The number of `count` ASCII digits at `pos`, or -1.
int digits_at(std::string_view text, std::size_t pos, std::size_t count) {
  // Rejects a run past the end of the text. Runs are at most six digits long, so the value fits an
  // int.
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::optional<Date> make_date(int y, int m, int d) {
  // A -1 from digits_at arrives here as a negative part and gives no date. ok() then rejects month
  // 0 or 13 and days past the month's end, such as 31.02, or 29.02 in a non-leap year.
  if (y < 1 || m < 0 || d < 0) return std::nullopt;
  Date date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  return date;
}

// Exactly YYYY-MM-DD.
std::optional<Date> parse_iso_date(std::string_view text) {
  // Length and separator positions are checked before any digit is read, so "2024-6-14", with nine
  // characters, fails here.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  return make_date(digits_at(text, 0, 4), digits_at(text, 5, 2), digits_at(text, 8, 2));
}

// Exactly DD.MM.YYYY.
std::optional<Date> parse_dotted_date(std::string_view text) {
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
  // Day first: year comes from characters 6-9, month from 3-4 and day from 0-1. So "12.25.2024"
  // gives month 25 and no date.
  return make_date(digits_at(text, 6, 4), digits_at(text, 3, 2), digits_at(text, 0, 2));
}

// Exactly YYYY-MM-DD HH:MM:SS, optionally followed by "." and one to six digits when
// `fraction_allowed`.
std::optional<Date> parse_date_time(std::string_view text, bool fraction_allowed) {
  if (text.size() < 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  if (text.size() > 19) {
    // Any tail must be '.' plus one to six digits. Length 20 means a bare dot; above 26 means more
    // than six digits.
    if (!fraction_allowed || text[19] != '.' || text.size() == 20 || text.size() > 26)
      return std::nullopt;
    if (digits_at(text, 20, text.size() - 20) < 0) return std::nullopt;
  }
  const int hours = digits_at(text, 11, 2), minutes = digits_at(text, 14, 2),
            seconds = digits_at(text, 17, 2);
  // Hours stop at 23 and seconds at 59, so "24:00:00" gives no date even when the day is valid.
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
    return std::nullopt;
  // Only the first ten characters form the date; the time is checked and then dropped.
  return parse_iso_date(text.substr(0, 10));
}

}  // namespace

Date local_today() {
  // std::tm counts years from 1900 and months from 0, hence the +1900 and +1.
  const std::tm local = sys::local_time(std::time(nullptr));
  return Date{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
              day{static_cast<unsigned>(local.tm_mday)}};
}

std::string format_document_date(Date date) {
  // For example, 2024-09-01 gives "01.09.2024".
  return fmt::format("{:02}.{:02}.{:04}", static_cast<unsigned>(date.day()),
                     static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
}

std::string create_doc_convert_date(const std::optional<Date>& date) {
  return date ? format_document_date(*date) : std::string();
}

std::optional<Date> convert_to_date(const Cell& cell) {
  if (!cell || *cell == "Нет статуса") return std::nullopt;
  // No trimming here: a date with blanks around it fails every parser.
  const std::string_view text = *cell;
  // The three forms differ in length or separators, so at most one of them can match a given text;
  // the order only decides which is tried first.
  if (auto date = parse_date_time(text, false)) return date;
  if (auto date = parse_dotted_date(text)) return date;
  return parse_iso_date(text);
}

std::optional<std::optional<Date>> read_column_date(const Cell& cell) {
  if (!cell) return std::optional<Date>();
  // Trimming first lets " 13.12.2024 " read. A text of only blanks becomes empty and counts as no
  // date.
  const std::string_view text = text::trim(*cell);
  if (text.empty()) return std::optional<Date>();
  // Fractional seconds are accepted here, unlike in convert_to_date.
  if (auto date = parse_date_time(text, true)) return date;
  if (auto date = parse_iso_date(text)) return date;
  if (auto date = parse_dotted_date(text)) return date;
  return std::nullopt;
}

DataTable& convert_string_date(DataTable& table, const std::vector<std::size_t>& positions) {
  for (std::size_t position : positions) {
    const ColumnName name = table.column_name(position);
    std::vector<Cell> cells = table.column_at(position).to_vector();
    std::vector<std::optional<Date>> dates;
    dates.reserve(cells.size());
    // One unreadable cell decides the whole column, so reading stops there and dates stays short.
    // The ternary below then never indexes dates.
    bool readable = true;
    for (const Cell& cell : cells) {
      auto date = read_column_date(cell);
      if (!date) {
        readable = false;
        break;
      }
      dates.push_back(*date);
    }
    for (std::size_t row = 0; row < cells.size(); ++row)
      cells[row] = readable ? create_doc_convert_date(dates[row]) : std::string();
    // The name already exists, so set_column replaces the column at its own position and the
    // column order is kept.
    table.set_column(name, std::move(cells));
  }
  return table;
}

void convert_date_column(DataTable& table, const ColumnName& column) {
  table.map_column(column, [](const Cell& cell) -> Cell {
    // An unreadable cell empties only itself, unlike convert_string_date, which empties the whole
    // column.
    return create_doc_convert_date(convert_to_date(cell));
  });
}

std::optional<int> calculate_age(const std::optional<Date>& birth, Date on) {
  if (!birth) return std::nullopt;
  int age = static_cast<int>(on.year()) - static_cast<int>(birth->year());
  // Example: birth 2006-09-30, on 2024-10-01 gives 2024 - 2006 = 18. Month 10 is after month 9, so
  // the day is never compared and the age stays 18.
  if (on.month() < birth->month() || (on.month() == birth->month() && on.day() < birth->day()))
    --age;
  return age;
}

AgeGroups create_age_border(DataTable students, Date on) {
  // births refers into students and is only read before the column changes below.
  const Column& births = students.column(ColumnName(kBirthDateColumn));
  std::vector<std::optional<int>> ages;
  std::vector<Cell> age_cells;
  ages.reserve(births.size());
  age_cells.reserve(births.size());
  for (const Cell& birth : births) {
    ages.push_back(calculate_age(convert_to_date(birth), on));
    age_cells.push_back(ages.back() ? Cell(std::to_string(*ages.back())) : Cell());
  }
  const ColumnName age_column(kAgeColumn);
  // Removing the old column first avoids DuplicateColumn from insert_column and lets the
  // recomputed age land last.
  if (students.has_column(age_column)) students.remove_column(age_column);
  students.insert_column(students.column_count(), age_column, std::move(age_cells));

  std::vector<std::size_t> adults, minors;
  for (std::size_t row = 0; row < ages.size(); ++row) {
    // Students without a readable birth date join neither group.
    if (!ages[row]) continue;
    (*ages[row] >= kAdultAge ? adults : minors).push_back(row);
  }
  // The row lists ascend, so both groups keep input order. take_rows carries each row's label and
  // its new age cell.
  return {students.take_rows(adults), students.take_rows(minors)};
}

NameSelection selection_name_column(const std::vector<std::string>& names,
                                    std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                     pattern.data(), static_cast<int32_t>(pattern.size()))),
                                 0, parse_error, status));
  // A pattern that fails to compile throws before any name is looked at.
  if (U_FAILURE(status))
    throw std::invalid_argument(
        fmt::format("bad name pattern '{}': {}", pattern, u_errorName(status)));
  NameSelection result;
  for (const std::string& name : names) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    // status is reset for each name, so one name's ICU error does not carry over to the next.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    // matches() must cover the whole name, so a name containing a matching part but also other
    // text goes to others. Any ICU error counts as no match.
    const bool whole = U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
    if (whole)
      result.selected.push_back(name);
    else
      result.others.insert(name);
  }
  return result;
}

NameSelection selection_name_column(const std::vector<ColumnName>& names,
                                    std::string_view pattern) {
  std::vector<std::string> texts;
  std::set<std::string> not_text;
  for (const ColumnName& name : names) {
    if (name.is_text())
      texts.push_back(name.text());
    else
      not_text.insert(name.text());
  }
  NameSelection result = selection_name_column(texts, pattern);
  // merge moves into others only the non-text names not already there. A set holds each text once,
  // so a non-text name spelled like a text name appears once.
  result.others.merge(not_text);
  return result;
}

}  // namespace zorvik
