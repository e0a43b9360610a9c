/*
 * Cleans and checks the cells of a personal-data table. Cleaning rewrites a cell through
 * text::collapse_white_space only when a quick byte scan finds it untidy. column_kinds then looks
 * for keywords in a column's lower-cased name, and apply_column_rules runs each matching rule over
 * that column in a fixed order. Because the order is fixed, a later rule sees the text an earlier
 * one left. Every rule maps a cell, missing or not, to a text; dates pass through a DateReading,
 * which holds either a date checked against `today` or the error text replacing it.
 */
#include "listproc/cell_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <chrono>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "base/system_io.h"
#include "text/unicode.h"

namespace zorvik::listproc {

// Any text holding the word anywhere counts, such as a date rule's own error, which
// convert_to_date_prep_list then passes on unchanged.
bool is_error_text(std::string_view text) {
  return text.find(kErrorWord) != std::string_view::npos;
}

namespace {

// Plain ASCII or Cyrillic text with single inner blanks, by far the most common case,
// which cleaning leaves as it is. Every cell of a list passes here, so the bytes are
// looked at sixteen at a time where the processor can.
bool white_space_is_clean(std::string_view s) {
  // A text that starts or ends with a blank goes to the slow path. This check also means the last
  // byte is never a blank, so the scalar loop's look at s[i + 1] stays inside the text.
  if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
  std::size_t i = 0;
#if defined(__SSE2__)
  // A block is plain unless a byte is \t … \r, a lead byte other than D0/D1 (C0 and up), or
  // a blank followed by a blank; `next` holds each byte's follower.
  const auto plain_block = [](__m128i bytes, __m128i next) {
    const __m128i control = _mm_sub_epi8(bytes, _mm_set1_epi8(9));
    const __m128i is_control = _mm_cmpeq_epi8(_mm_min_epu8(control, _mm_set1_epi8(4)), control);
    const __m128i is_lead = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(char(0xC0))), bytes);
    const __m128i is_cyrillic =
        _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8(char(0xD0)));
    const __m128i blanks = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                         _mm_cmpeq_epi8(next, _mm_set1_epi8(' ')));
    const __m128i bad =
        _mm_or_si128(_mm_or_si128(is_control, _mm_andnot_si128(is_cyrillic, is_lead)), blanks);
    return _mm_movemask_epi8(bad) == 0;
  };
  // Each step reads bytes i..i+15 and their followers i+1..i+16, so it runs only while a full
  // follower block fits. When it stops, at most sixteen bytes remain.
  for (; i + 17 <= s.size(); i += 16) {
    if (!plain_block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + 1))))
      return false;
  }
  // The last bytes (at most sixteen) in a zero-padded block: zeros are plain.
  alignas(16) char tail[32] = {};
  // tail is 32 bytes, so the follower load at tail + 1 stays inside it. The last real byte is not
  // a blank, so the padding after it cannot form a double blank.
  std::memcpy(tail, s.data() + i, s.size() - i);
  return plain_block(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + 1)));
#else
  // The same test one byte at a time. As in the vector path, controls other than \t … \r pass.
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ') {
      if (s[i + 1] == ' ') return false;
    } else if (c < 0x20 || c == 0x7F) {
      if (c >= '\t' && c <= '\r') return false;
    } else if (c >= 0xC0 && c != 0xD0 && c != 0xD1) {
      // Cyrillic lead bytes D0/D1 never start white space; any other takes the slow path.
      return false;
    }
  }
  return true;
#endif
}

}  // namespace

// A tidy cell is returned as it is rather than rebuilt, and missing and empty cells come back
// unchanged.
Cell clean_white_space(const Cell& cell) {
  if (!cell || cell->empty() || white_space_is_clean(*cell)) return cell;
  return text::collapse_white_space(*cell);
}

// --- Names ---

std::string capitalize_fio(std::string_view text) {
  // The two not-filled texts are kept as typed rather than recased.
  if (text == kNotFilled || text == kNotFilledError) return std::string(text);
  std::string out;
  out.reserve(text.size());
  bool raise = true;  // the first character of a word or of a hyphenated part
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = text::decode_utf8(text, pos);
    // Only a plain blank starts a new word, so the text should already be cleaned; fio_cell does
    // that first.
    if (cp == ' ') {
      out.push_back(' ');
      raise = true;
      continue;
    }
    text::append_utf8(out, raise ? text::to_upper(cp) : text::to_lower(cp));
    // A hyphen raises the next letter. Any other character, such as "(", lowers what follows, so
    // "(ПЕТРОВИЧ)" becomes "(петрович)".
    raise = cp == '-';
  }
  return out;
}

std::string fio_cell(const Cell& cell) {
  // A missing name is an error, unlike a missing СНИЛС.
  if (!cell) return std::string(kNotFilledError);
  return capitalize_fio(*clean_white_space(cell));
}

// --- Dates ---

bool is_real_date(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February gains a day in leap years. 2024 is divisible by 4 and not by 100, so it allows 29.02;
  // 2023 does not.
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

CalendarDate local_today() {
  const std::tm local = sys::local_time(std::time(nullptr));
  // tm_year counts from 1900 and tm_mon from 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string format_date(const CalendarDate& date) {
  // Formed by hand: this runs for every date cell of a list.
  if (date.day < 0 || date.day > 99 || date.month < 0 || date.month > 99 || date.year < 0 ||
      date.year > 9999)
    return fmt::format("{:02}.{:02}.{:04}", date.day, date.month, date.year);
  // DD.MM.YYYY is exactly ten characters, and the check above keeps every value within its digit
  // count.
  char text[10];
  // Writes `digits` decimal digits of value right to left from `at`, padding with zeros: put(6,
  // 987, 4) gives "0987".
  const auto put = [&text](int at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10)
      text[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, date.day, 2);
  text[2] = '.';
  put(3, date.month, 2);
  text[5] = '.';
  put(6, date.year, 4);
  return std::string(text, sizeof text);
}

namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `text` is exactly `shape`, where '9' stands for one ASCII digit.
bool has_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // A '9' in the shape is a digit slot; any other shape character must match exactly.
    if (shape[i] == '9' ? !is_ascii_digit(text[i]) : text[i] != shape[i]) return false;
  }
  return true;
}

int number_at(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  // Callers check the digits first with has_shape or digits_of, so every byte read here is a
  // digit.
  for (std::size_t i = pos; i < pos + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// YYYY-MM-DD HH:MM:SS, with the fraction of a second that dates read from workbooks
// may carry.
std::optional<CalendarDate> read_date_time(std::string_view text) {
  // substr leaves a shorter text as it is, so has_shape fails on its length before substr(19) can
  // be asked for a position past the end.
  std::string_view whole = text.substr(0, 19);
  if (!has_shape(whole, "9999-99-99 99:99:99")) return std::nullopt;
  std::string_view fraction = text.substr(19);
  if (!fraction.empty()) {
    // The fraction is a dot and one to six digits: ".500000" in "2024-03-05 13:45:00.500000"
    // passes.
    if (fraction.size() < 2 || fraction.size() > 7 || fraction[0] != '.') return std::nullopt;
    for (char c : fraction.substr(1))
      if (!is_ascii_digit(c)) return std::nullopt;
  }
  CalendarDate date{number_at(text, 0, 4), number_at(text, 5, 2), number_at(text, 8, 2)};
  if (!is_real_date(date.year, date.month, date.day)) return std::nullopt;
  // The time is range-checked even though only the date is kept.
  if (number_at(text, 11, 2) > 23 || number_at(text, 14, 2) > 59 || number_at(text, 17, 2) > 59)
    return std::nullopt;
  return date;
}

}  // namespace

DateReading convert_to_date_prep_list(std::string_view text, const CalendarDate& today) {
  if (is_error_text(text)) return std::string(text);
  std::optional<CalendarDate> date = read_date_time(text);
  bool failed = false;
  if (!date) {
    CalendarDate candidate;
    // The forms are tried in order, and only the first that fits is checked. "31.02.2024" has the
    // DD.MM.YYYY shape and fails is_real_date, so it is never retried as eight digits.
    if (has_shape(text, "99.99.9999")) {
      candidate = {number_at(text, 6, 4), number_at(text, 3, 2), number_at(text, 0, 2)};
    } else if (has_shape(text, "9999-99-99")) {
      candidate = {number_at(text, 0, 4), number_at(text, 5, 2), number_at(text, 8, 2)};
    } else if (const std::string digits = digits_of(text); digits.size() == 8) {
      candidate = {number_at(digits, 4, 4), number_at(digits, 2, 2), number_at(digits, 0, 2)};
    } else {
      failed = true;
    }
    if (!failed && is_real_date(candidate.year, candidate.month, candidate.day)) {
      date = candidate;
    }
  }
  // The unreadable message repeats the input text, while the future-date message below shows the
  // date already formatted.
  if (!date) return fmt::format("Ошибка: {}, проверьте  правильность даты", text);
  // Only a date after today is refused. With today at 15.06.2024, 15.06.2024 passes and 16.06.2024
  // does not.
  if (*date > today) {
    return fmt::format(
        "Ошибка: {}, превышает текущую дату. Проверьте значение или системное время на "
        "компьютере",
        format_date(*date));
  }
  return *date;
}

std::string create_doc_convert_date(const DateReading& reading) {
  if (const auto* date = std::get_if<CalendarDate>(&reading)) return format_date(*date);
  // Error texts thus carry the word twice: "Ошибка - Ошибка: …".
  return "Ошибка - " + std::get<std::string>(reading);
}

std::string date_cell(const Cell& cell, const CalendarDate& today) {
  // A missing cell is read as the not-filled error text, which the error check passes straight
  // through.
  const std::string_view text = cell ? *cell : kNotFilledError;
  return create_doc_convert_date(convert_to_date_prep_list(text, today));
}

// --- Digit rules ---

std::string digits_of(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (is_ascii_digit(c)) digits.push_back(c);
  return digits;
}

std::string check_snils(const Cell& cell) {
  // A missing СНИЛС gives the plain not-filled text, not an error.
  if (!cell) return std::string(kNotFilled);
  const std::string d = digits_of(*cell);
  // Eleven digits are grouped 3-3-3 and 2: "12345678901" gives "123-456-789 01".
  if (d.size() == 11)
    return fmt::format("{}-{}-{} {}", d.substr(0, 3), d.substr(3, 3), d.substr(6, 3), d.substr(9));
  // The message shows the cell as typed and how many digits were found.
  return fmt::format("Ошибка: В СНИЛС должно быть 11 цифр - {} -{} цифр", *cell, d.size());
}

std::string check_inn(const Cell& cell) {
  if (!cell) return std::string(kNotFilledError);
  std::string d = digits_of(*cell);
  if (d.size() == 12) return d;
  return fmt::format("Ошибка: (ИНН физлица состоит из 12 цифр)- {} -{} цифр", *cell, d.size());
}

std::string check_series_passport(const Cell& cell) {
  if (!cell) return std::string(kNotFilledError);
  std::string d = digits_of(*cell);
  if (d.size() == 4) return d;
  return "Ошибка: в серии паспорта должно быть 4 цифры - " + std::string(*cell);
}

std::string check_number_passport(const Cell& cell) {
  if (!cell) return std::string(kNotFilledError);
  std::string d = digits_of(*cell);
  if (d.size() == 6) return d;
  return "Ошибка: в номере паспорта должно быть 6 цифр - " + std::string(*cell);
}

std::string check_code_passport(const Cell& cell) {
  if (!cell) return std::string(kNotFilled);
  const std::string d = digits_of(*cell);
  // "770 001" gives "770-001".
  if (d.size() == 6) return d.substr(0, 3) + "-" + d.substr(3);
  return "Ошибка: в коде подразделения должно быть 6 цифр в формате XXX-XXX - " +
         std::string(*cell);
}

std::string check_phone_number(const Cell& cell) {
  if (!cell) return std::string(kNotFilledError);
  // There is no count check: a text without digits becomes empty, not an error.
  return digits_of(*cell);
}

std::string clean_email(const Cell& cell) {
  if (!cell) return std::string(kNotFilledError);
  std::string out;
  out.reserve(cell->size());
  const std::string_view text = *cell;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = text::decode_utf8(text, pos);
    // is_white_space covers Unicode white space, such as the no-break space, so inner blanks go
    // too.
    if (!text::is_white_space(cp)) text::append_utf8(out, cp);
  }
  return out;
}

// --- Which columns take which rule ---

bool words_on_one_line(std::string_view lower_name, std::string_view first,
                       std::string_view second) {
  // Both words must be on the same line, so "серия\nпаспорта" does not match.
  for (std::string_view line : text::split(lower_name, '\n')) {
    if (line.find(first) != std::string_view::npos && line.find(second) != std::string_view::npos)
      return true;
  }
  return false;
}

ColumnKinds column_kinds(std::string_view column_name) {
  const std::string lower = text::to_lower(column_name);
  const auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
  ColumnKinds kinds;
  // Plain substring tests on the lower-cased name, so words inside longer words count: "ФИО
  // кандидата" also sets date, because "кандидата" holds "дата".
  kinds.fio = has("фамилия") || has("имя") || has("отчество") || has("фио");
  kinds.date = has("дата");
  kinds.snils = has("снилс");
  kinds.inn = has("инн");
  kinds.passport_series = words_on_one_line(lower, "серия", "паспорт");
  kinds.passport_number = words_on_one_line(lower, "номер", "паспорт");
  kinds.passport_code = words_on_one_line(lower, "код", "подразд");
  kinds.phone = has("телефон");
  // «Адрес электронной почты» is how users head the column, hence "почт".
  kinds.email = words_on_one_line(lower, "электрон", "почт") ||
                column_name.find("e-mail") != std::string_view::npos;
  return kinds;
}

void clean_column(DataTable& table, std::size_t column) {
  table.rewrite_column_at(column, [](Cell& cell) {
    // The same quick test runs first, so tidy cells are neither copied nor reassigned.
    if (!cell || cell->empty() || white_space_is_clean(*cell)) return;
    Cell cleaned = clean_white_space(cell);
    if (cleaned != cell) cell = std::move(cleaned);
  });
}

void clean_table(DataTable& table) {
  for (std::size_t c = 0; c < table.column_count(); ++c) clean_column(table, c);
}

namespace {

template <typename Rule>
void apply_rule(DataTable& table, std::size_t column, Rule rule) {
  table.rewrite_column_at(column, [&](Cell& cell) {
    // Each rule maps every cell, a missing one included, to a text.
    std::string ruled = rule(cell);
    // Most cells of a clean list come out as they went in, and then keep their text.
    if (cell != ruled) cell = Cell(ruled);
  });
}

}  // namespace

void apply_column_rules(DataTable& table, std::size_t column, const ColumnKinds& kinds,
                        const CalendarDate& today) {
  // The rules run in this order on the same column, so a column of two kinds gets both. In "Серия
  // и номер паспорта" the number rule reads the series rule's error text.
  if (kinds.fio) apply_rule(table, column, fio_cell);
  if (kinds.date)
    apply_rule(table, column, [&](const Cell& cell) { return date_cell(cell, today); });
  if (kinds.snils) apply_rule(table, column, check_snils);
  if (kinds.inn) apply_rule(table, column, check_inn);
  if (kinds.passport_series) apply_rule(table, column, check_series_passport);
  if (kinds.passport_number) apply_rule(table, column, check_number_passport);
  if (kinds.passport_code) apply_rule(table, column, check_code_passport);
  if (kinds.phone) apply_rule(table, column, check_phone_number);
  if (kinds.email) apply_rule(table, column, clean_email);
}

void apply_column_rules(DataTable& table, const CalendarDate& today) {
  for (std::size_t c = 0; c < table.column_count(); ++c)
    apply_column_rules(table, c, column_kinds(table.column_name(c).text()), today);
}

}  // namespace zorvik::listproc
