#include "office/xlsx/cell_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "office/xlsx/xlsx_reader_xml.h"
#include "text/unicode.h"

namespace zorvik::xlsx {
namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// "00" … "99": two digits at a time.
constexpr auto kTwoDigits = [] {
  std::array<char, 200> t{};
  for (int v = 0; v < 100; ++v) {
    t[2 * v] = static_cast<char>('0' + v / 10);
    t[2 * v + 1] = static_cast<char>('0' + v % 10);
  }
  return t;
}();

// YYYY-MM-DD HH:MM:SS[.ffffff] into `buf`; its length.
std::size_t format_date_time(std::int64_t days, std::int64_t micros, DateBuffer& buf) {
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  const std::int64_t secs = micros / 1000000, frac = micros % 1000000;
  // Two digits at a time: this runs for every date cell.
  std::memcpy(buf.data(), "0000-00-00 00:00:00.000000", buf.size());
  auto put2 = [&buf](int at, std::int64_t value) {
    std::memcpy(buf.data() + at, kTwoDigits.data() + 2 * value, 2);
  };
  put2(0, y / 100);
  put2(2, y % 100);
  put2(5, m);
  put2(8, d);
  put2(11, secs / 3600);
  put2(14, secs / 60 % 60);
  put2(17, secs % 60);
  if (frac == 0) return 19;
  put2(20, frac / 10000);
  put2(22, frac / 100 % 100);
  put2(24, frac % 100);
  return 26;
}

std::string format_date_time(std::int64_t days, std::int64_t micros) {
  DateBuffer buf;
  return std::string(buf.data(), format_date_time(days, micros, buf));
}

}  // namespace

namespace {

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `stored` is a decimal as spreadsheet programs write them ("1501.25", "-0.5"),
// whose shortest round-trip text is itself: digits on both sides of the point, no zero
// ahead of the whole part but a lone one, none at the end of the fraction, at most 15
// significant digits (which a double tells apart) and not below 1e-4.
bool is_plain_decimal(std::string_view stored) {
  if (!stored.empty() && stored[0] == '-') stored.remove_prefix(1);
  const std::size_t point = stored.find('.');
  if (point == std::string_view::npos) return false;
  const std::string_view whole = stored.substr(0, point), fraction = stored.substr(point + 1);
  if (whole.empty() || fraction.empty() || fraction.back() == '0' || !all_digits(whole) ||
      !all_digits(fraction))
    return false;
  if (whole == "0") {
    const std::size_t zeros = fraction.find_first_not_of('0');
    return zeros <= 3 && fraction.size() - zeros <= 15;
  }
  return whole[0] != '0' && whole.size() + fraction.size() <= 15;
}

}  // namespace

bool number_reads_as_stored(std::string_view stored) {
  // Whole numbers as written by spreadsheet programs: digits, maybe a '-', no zeros ahead.
  if (!stored.empty() && stored.size() <= 24) {
    std::size_t k = stored[0] == '-' ? 1 : 0;
    bool digits = k < stored.size() && stored[k] != '0';
    for (std::size_t i = k; digits && i < stored.size(); ++i)
      digits = stored[i] >= '0' && stored[i] <= '9';
    if (digits) return true;
  }
  return is_plain_decimal(stored);
}

std::optional<std::string> format_number(std::string_view stored) {
  if (number_reads_as_stored(stored)) return std::string(stored);
  stored = trim(stored);
  std::string_view body = stored;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  if (all_digits(body)) {
    std::size_t nz = body.find_first_not_of('0');
    if (nz == std::string_view::npos) return std::string("0");
    std::string out = negative ? "-" : "";
    out.append(body.substr(nz));
    return out;
  }
  if (!(body[0] >= '0' && body[0] <= '9') && body[0] != '.') return std::nullopt;  // inf, nan
  double value;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(value))
    return std::nullopt;
  // A whole number however it is spelled ("24315.0", "2.4315E4"), as far as a double
  // holds every whole number exactly.
  if (value == std::floor(value) && value <= 9007199254740992.0) {
    if (value == 0) return std::string("0");
    return fmt::format("{}{:.0f}", negative ? "-" : "", value);
  }
  char buf[64];
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-4 && magnitude < 1e16) {
    // Shortest round-trip digits in positional form, with at least one decimal.
    auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out = negative ? "-" : "";
    out.append(buf, fixed.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
  }
  // Shortest round-trip digits, then placed like an exponent literal.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exp = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp);
  std::string out = negative ? "-" : "";
  if (value == 0) {
    out += "0.0";
  } else if (exp >= -4 && exp < 16) {
    int point = exp + 1;  // digits before the decimal point
    int n = static_cast<int>(digits.size());
    if (point <= 0) {
      out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= n) {
      out += digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
             digits.substr(static_cast<std::size_t>(point));
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += fmt::format("e{}{:02}", exp < 0 ? '-' : '+', std::abs(exp));
  }
  return out;
}

std::optional<std::string> format_date_serial(double serial, bool date1904) {
  DateBuffer buffer;
  const auto text = format_date_serial(serial, date1904, buffer);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string_view> format_date_serial(double serial, bool date1904,
                                                   DateBuffer& buffer) {
  if (!(serial >= 1) || serial >= 2958466) return std::nullopt;
  const double whole = std::floor(serial);
  auto day = static_cast<std::int64_t>(whole);
  std::int64_t micros =
      serial == whole ? 0
                      : 1000 * static_cast<std::int64_t>(std::llround((serial - whole) * 86400e3));
  if (micros >= 86400000000LL) ++day, micros -= 86400000000LL;
  constexpr std::int64_t k1904 = days_from_civil(1904, 1, 1);
  constexpr std::int64_t kBefore1900 = days_from_civil(1899, 12, 31);
  constexpr std::int64_t kPhantom = days_from_civil(1900, 2, 28);  // serial 60, "1900-02-29"
  constexpr std::int64_t kAfterPhantom = days_from_civil(1899, 12, 30);
  constexpr std::int64_t kLast = days_from_civil(9999, 12, 31);
  std::int64_t days = date1904    ? k1904 + day
                      : day < 60  ? kBefore1900 + day
                      : day == 60 ? kPhantom
                                  : kAfterPhantom + day;
  if (days > kLast) return std::nullopt;
  return std::string_view(buffer.data(), format_date_time(days, micros, buffer));
}

std::optional<std::string> format_time_serial(double serial) {
  if (!(serial >= 0) || serial >= 1) return std::nullopt;
  auto millis = static_cast<std::int64_t>(std::llround(serial * 86400e3));
  if (millis >= 86400000) return std::nullopt;  // a whole day: the caller's date
  std::string date_time = format_date_time(0, millis * 1000);
  return date_time.substr(11);
}

bool is_date_format_id(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

bool is_date_format_code(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    switch (c) {
      case '"': {
        std::size_t close = code.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
        break;
      }
      case '\\':
      case '_':
      case '*':
        ++i;  // the next character is literal
        break;
      case '[': {
        std::size_t close = code.find(']', i + 1);
        if (close == std::string_view::npos) return false;
        std::string_view inside = code.substr(i + 1, close - i - 1);
        // [h], [mm], [ss]: elapsed time. Colours, conditions and locales say nothing.
        if (!inside.empty() && std::all_of(inside.begin(), inside.end(), [](char k) {
              char l = lower(k);
              return l == 'h' || l == 'm' || l == 's';
            }))
          return true;
        i = close;
        break;
      }
      default: {
        char l = lower(c);
        if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') return true;
      }
    }
  }
  return false;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape "_xHHHH_" at `at`, or -1.
int escape_at(std::string_view text, std::size_t at) {
  if (at + 7 > text.size() || text[at] != '_' || (text[at + 1] != 'x' && text[at + 1] != 'X') ||
      text[at + 6] != '_')
    return -1;
  int unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    int h = hex_value(text[k]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

}  // namespace

std::string decode_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    int unit = text[i] == '_' ? escape_at(text, i) : -1;
    if (unit < 0 || unit == 0) {
      out.push_back(text[i++]);
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = escape_at(text, i + 7);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        text::append_utf8(out, static_cast<char32_t>(
                                   0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                                   (static_cast<std::uint32_t>(low) - 0xDC00)));
        i += 14;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {  // a lone surrogate stays as written
      out.push_back(text[i++]);
      continue;
    }
    text::append_utf8(out, static_cast<char32_t>(unit));
    i += 7;
  }
  return out;
}

void decode_escapes_in_place(std::string& text) {
  // Nearly every text has no underscore at all: one look for it.
  if (text.find('_') == std::string::npos) return;
  if (text.find("_x") == std::string::npos && text.find("_X") == std::string::npos) return;
  text = decode_escapes(text);
}

namespace {

// Reads "HH:MM[:SS[.fff…]]" at the start of `text` into milliseconds (rounded, as a
// serial is); the characters read go to `used`.
std::optional<std::int64_t> iso_time_millis(std::string_view text, std::size_t& used) {
  auto num = [&](std::size_t at) -> std::optional<unsigned> {
    if (at + 2 > text.size()) return std::nullopt;
    return parse_unsigned<unsigned>(text.substr(at, 2));
  };
  auto h = num(0), mi = num(3);
  if (!h || !mi || text.size() < 5 || text[2] != ':' || *h > 23 || *mi > 59) return std::nullopt;
  double seconds = 0;
  std::size_t at = 5;
  if (at < text.size() && text[at] == ':') {
    auto sec = num(at + 1);
    if (!sec || *sec > 59) return std::nullopt;
    seconds = *sec;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      double scale = 0.1;
      std::size_t digits = 0;
      for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        seconds += (text[at] - '0') * scale;
        scale /= 10;
      }
      if (digits == 0) return std::nullopt;
    }
  }
  used = at;
  return (std::int64_t{*h} * 60 + *mi) * 60000 + std::llround(seconds * 1000);
}

// An ISO 8601 duration of days and time ("PT0H11M0.000S", "P1DT2H"): milliseconds.
std::optional<std::int64_t> iso_duration_millis(std::string_view iso) {
  if (iso.size() < 3 || iso[0] != 'P') return std::nullopt;
  double millis = 0;
  bool in_time = false, any = false;
  for (std::size_t at = 1; at < iso.size();) {
    if (iso[at] == 'T' && !in_time) {
      in_time = true;
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < iso.size() && ((iso[end] >= '0' && iso[end] <= '9') || iso[end] == '.')) ++end;
    if (end == at || end == iso.size()) return std::nullopt;
    double value;
    auto [ptr, ec] = std::from_chars(iso.data() + at, iso.data() + end, value);
    if (ec != std::errc() || ptr != iso.data() + end) return std::nullopt;
    const char unit = iso[end];
    if (!in_time && unit == 'D')
      millis += value * 86400e3;
    else if (in_time && unit == 'H')
      millis += value * 3600e3;
    else if (in_time && unit == 'M')
      millis += value * 60e3;
    else if (in_time && unit == 'S')
      millis += value * 1e3;
    else
      return std::nullopt;
    any = true;
    at = end + 1;
  }
  if (!any) return std::nullopt;
  return std::llround(millis);
}

// A time of day, or a span of time within a day, as a time serial reads.
std::optional<std::string> time_text(std::int64_t millis) {
  if (millis < 0 || millis >= 86400000) return std::nullopt;
  return format_date_time(0, millis * 1000).substr(11);
}

}  // namespace

std::optional<std::string> format_iso_date(std::string_view iso) {
  iso = trim(iso);
  std::size_t used = 0;
  if (iso.size() >= 3 && iso[2] == ':') {
    auto millis = iso_time_millis(iso, used);
    if (!millis || used != iso.size()) return std::nullopt;
    return time_text(*millis);
  }
  if (!iso.empty() && iso[0] == 'P') {
    auto millis = iso_duration_millis(iso);
    if (!millis) return std::nullopt;
    if (auto time = time_text(*millis)) return time;
    // A day or more reads as the same number of days stored as a serial does, Excel's
    // 29 February 1900 included (PT24H is serial 1, 1900-01-01).
    return format_date_serial(static_cast<double>(*millis) / 86400000.0, false);
  }
  auto num = [&](std::size_t at, std::size_t len) -> std::optional<unsigned> {
    if (at + len > iso.size()) return std::nullopt;
    return parse_unsigned<unsigned>(iso.substr(at, len));
  };
  auto y = num(0, 4), mo = num(5, 2), d = num(8, 2);
  if (!y || !mo || !d || iso[4] != '-' || iso[7] != '-' || *mo < 1 || *mo > 12 || *d < 1 || *d > 31)
    return std::nullopt;
  std::int64_t days = days_from_civil(*y, *mo, *d);
  std::int64_t check_y;
  unsigned check_m, check_d;
  civil_from_days(days, check_y, check_m, check_d);
  if (check_m != *mo) return std::nullopt;
  std::int64_t millis = 0;
  if (iso.size() > 10) {
    if (iso[10] != 'T' && iso[10] != ' ') return std::nullopt;
    auto time = iso_time_millis(iso.substr(11), used);
    if (!time) return std::nullopt;
    std::string_view zone = iso.substr(11 + used);
    if (!zone.empty() && zone != "Z" && !(zone.size() == 6 && (zone[0] == '+' || zone[0] == '-')))
      return std::nullopt;
    millis = *time;
  }
  days += millis / 86400000;  // 23:59:59.9996 rounds to the next day
  millis %= 86400000;
  // Excel's day zero holds the times of day. (Before March 1900 the writers disagree on
  // whether a date counts serials or names the day Excel shows; it is read as written.)
  if (days == days_from_civil(1899, 12, 30)) return time_text(millis);
  return format_date_time(days, millis * 1000);
}

}  // namespace zorvik::xlsx
