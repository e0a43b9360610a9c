// The text forms of stored cell values: numbers, date and time serials, ISO dates, the
// date formats that make a number a date, and the _xHHHH_ escapes of stored text. The
// sheet reader forms every cell's text with these; they are exposed for tests and for
// callers formatting values themselves.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zorvik::xlsx {

// The text of a stored number (the digits of a <v> element): whole numbers keep their
// digits exactly; other numbers give the shortest round-trip text, in positional form for
// magnitudes from 1e-4 below 1e16 ("1500.5", "1500.0", "0.0001") and in exponent form
// outside it ("1e-05", "1.5e+16"). nullopt when `stored` is not a number.
std::optional<std::string> format_number(std::string_view stored);
// Whether format_number(stored) is `stored` itself, as for most numbers stored ("1501",
// "-0.5"): the quick test the reader makes first.
bool number_reads_as_stored(std::string_view stored);

// YYYY-MM-DD HH:MM:SS[.ffffff] for a date serial of the given date system; nullopt when
// the serial is below 1 or past 9999-12-31.
std::optional<std::string> format_date_serial(double serial, bool date1904);
// Room for the text of a date and time (YYYY-MM-DD HH:MM:SS.ffffff).
using DateBuffer = std::array<char, 26>;
// The same, formed in `buffer`, of which the text is a view: no allocation.
std::optional<std::string_view> format_date_serial(double serial, bool date1904,
                                                   DateBuffer& buffer);
// HH:MM:SS[.ffffff] for a serial in [0, 1), a time of day; nullopt otherwise and when it
// rounds to a whole day.
std::optional<std::string> format_time_serial(double serial);

// True when built-in number format `id` shows a date or time.
bool is_date_format_id(int id);
// True when the custom format code shows a date or time: it has a d, m, y, h or s outside
// quoted text, escapes, [colour]/[$-locale] sections, or an elapsed-time section [h].
bool is_date_format_code(std::string_view code);

// Decodes the _xHHHH_ escapes of stored text ("_x000D_" is a carriage return,
// "_x005F_" an underscore).
std::string decode_escapes(std::string_view text);
// The same, in place; cheap when the text has no escape.
void decode_escapes_in_place(std::string& text);

// The ISO 8601 value of a t="d" cell as the same workbook saved with serials reads:
// dates and date-times ("2024-05-01", "2024-05-01T13:45:00.5Z") as
// YYYY-MM-DD HH:MM:SS[.fff], rounded to the millisecond as serials are; times of day
// ("08:30", "10:59:59.9999999"), the times of Excel's day zero ("1899-12-30T11:00:00")
// and durations ("PT0H11M0.000S") as HH:MM:SS[.fff]. nullopt when it is none of these.
std::optional<std::string> format_iso_date(std::string_view iso);

}  // namespace zorvik::xlsx
