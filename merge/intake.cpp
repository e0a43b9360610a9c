/*
 * Converts data-sheet cells and typed form text into the values the merge uses. Date text is tried
 * against three shapes in a fixed order, and each shape is validated through the same digit
 * helpers and make_date. A date that is found prints as DD.MM.YYYY, and unrecognized text gives
 * nullopt or empty text. Typed folder column numbers are filtered to digits and commas, split,
 * clamped and range-checked.
 */
#include "merge/intake.h"

#include <fmt/format.h>

#include "merge/merge_errors.h"
#include "text/unicode.h"

namespace zorvik::merge {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

std::optional<year_month_day> make_date(int y, int m, int d) {
  if (y < 1 || y > 9999) return std::nullopt;
  year_month_day date{year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
  // ok() rejects month 0 or 13 and days past the month's end, such as 31 February.
  if (!date.ok()) return std::nullopt;
  return date;
}

// "YYYY-MM-DD HH:MM:SS" exactly, with a real time of day.
std::optional<year_month_day> read_date_time(std::string_view t) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  for (std::size_t i : {0, 5, 8, 11, 14, 17}) {
    std::size_t len = i == 0 ? 4 : 2;
    if (!all_digits(t.substr(i, len))) return std::nullopt;
  }
  // The time is checked only so that impossible times fail; it is then dropped and only the date
  // is returned.
  if (number(t.substr(11, 2)) > 23 || number(t.substr(14, 2)) > 59 || number(t.substr(17, 2)) > 59)
    return std::nullopt;
  return make_date(number(t.substr(0, 4)), number(t.substr(5, 2)), number(t.substr(8, 2)));
}

}  // namespace

std::string clean_value(const Cell& cell) {
  if (!cell || cell->empty() || *cell == " ") return "Не заполнено";
  return std::string(*cell);
}

bool is_date_column(const ColumnName& name) {
  return text::to_lower(name.text()).find("дата") != std::string::npos;
}

std::optional<year_month_day> convert_other_to_date(std::string_view text) {
  // The strict shapes are tried before the loose eight-digit rule, which reads digits as DDMMYYYY
  // whatever the separators.
  if (auto date = read_date_time(text)) return date;
  if (text.size() == 10 && text[2] == '.' && text[5] == '.' && all_digits(text.substr(0, 2)) &&
      all_digits(text.substr(3, 2)) && all_digits(text.substr(6, 4)))
    return make_date(number(text.substr(6, 4)), number(text.substr(3, 2)),
                     number(text.substr(0, 2)));
  // Fallback: every non-digit is dropped, so "05/01/2024" gives 05012024, read as day 5, month 1,
  // year 2024, while "2024-01-05" gives day 20, month 24 and fails.
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() != 8) return std::nullopt;
  return make_date(number(std::string_view(digits).substr(4, 4)),
                   number(std::string_view(digits).substr(2, 2)),
                   number(std::string_view(digits).substr(0, 2)));
}

std::string create_other_doc_convert_date(std::string_view text) {
  auto date = convert_other_to_date(text);
  if (!date) return "";
  return fmt::format("{:02}.{:02}.{:04}", static_cast<unsigned>(date->day()),
                     static_cast<unsigned>(date->month()), static_cast<int>(date->year()));
}

std::vector<std::size_t> prepare_entry_str(std::string_view typed, std::size_t column_count) {
  std::string kept;
  for (char c : typed) {
    // Points become commas first; spaces and other separators are removed, not split on, so "4 15"
    // becomes 415.
    if (c == '.') c = ',';
    if (c == ',' || (c >= '0' && c <= '9')) kept += c;
  }
  std::vector<std::size_t> positions;
  for (std::string_view piece : text::split(kept, ',')) {
    if (piece.empty()) continue;
    // Long digit runs cannot name a column; keep them past any table instead of overflowing.
    std::size_t value = 0;
    for (char c : piece)
      value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(c - '0'), 1u << 30);
    positions.push_back(value == 0 ? 0 : value - 1);
  }
  // The count is checked before the range, so "1,2,3,4" reports too many numbers even if each one
  // fits the table.
  if (positions.empty() || positions.size() > 3) throw NoMoreNumberColumn();
  for (std::size_t position : positions)
    if (position >= column_count) throw NotNumberColumn();
  return positions;
}

}  // namespace zorvik::merge
