#include "office/xlsx/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "base/fs.h"
#include "office/xlsx/package_paths.h"
#include "office/xlsx/xlsx_reader_xml.h"
#include "office/zip/zip_archive.h"
#include "text/unicode.h"

namespace zorvik::xlsx {
namespace {

using Token = XmlScanner::Token;

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A whole number in decimal digits (no sign), or nullopt.
template <typename T>
std::optional<T> parse_unsigned(std::string_view text) {
  T value{};
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Zero-based column of letters "A" … "XFD", or nullopt.
std::optional<std::uint32_t> column_of_letters(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  std::uint32_t col = 0;
  for (char c : letters) {
    char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (u < 'A' || u > 'Z') return std::nullopt;
    col = col * 26 + static_cast<std::uint32_t>(u - 'A' + 1);
  }
  if (col > kMaxColumns) return std::nullopt;
  return col - 1;
}

struct Relationship {
  std::string type;
  std::string target;  // resolved zip entry name
};

// Relationships of a part by id; external targets are left out.
std::unordered_map<std::string, Relationship> parse_relationships(std::string_view xml,
                                                                  std::string what,
                                                                  std::string_view base_folder) {
  std::unordered_map<std::string, Relationship> rels;
  XmlScanner x(xml, std::move(what));
  for (Token t; (t = x.next()) != Token::Eof;) {
    if (t != Token::Start || x.name() != "Relationship") continue;
    auto mode = x.attribute("TargetMode");
    if (mode && *mode == "External") continue;
    auto id = x.attribute("Id");
    auto target = x.attribute("Target");
    if (!id || !target) x.fail("a relationship without Id or Target");
    rels[*id] = {x.attribute("Type").value_or(""), resolve_target(base_folder, *target)};
  }
  return rels;
}

bool in_main_namespace(const XmlScanner& x) {
  std::string_view uri = x.namespace_uri();
  return uri.empty() || uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
         uri == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}

// A part stored in UTF-16 starts with a byte-order mark.
bool is_utf16(std::string_view data) {
  return data.size() >= 2 &&
         ((data[0] == '\xFF' && data[1] == '\xFE') || (data[0] == '\xFE' && data[1] == '\xFF'));
}

// The UTF-8 form of a UTF-16 part (is_utf16); nullopt when the UTF-16 is broken (a lone
// surrogate, an odd size).
std::optional<std::string> utf16_to_utf8(std::string_view data) {
  const bool little = data[0] == '\xFF';
  if (data.size() % 2 != 0) return std::nullopt;
  auto unit = [&](std::size_t i) -> char32_t {
    const auto lo = static_cast<unsigned char>(data[i + (little ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(data[i + (little ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  std::string out;
  out.reserve(data.size());
  for (std::size_t i = 2; i < data.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 2 >= data.size()) return std::nullopt;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return std::nullopt;
    }
    text::append_utf8(out, cp);
  }
  return out;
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

std::string format_date_time(std::int64_t days, std::int64_t micros) {
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  std::int64_t secs = micros / 1000000, frac = micros % 1000000;
  // YYYY-MM-DD HH:MM:SS[.ffffff], written digit by digit: this runs for every date cell.
  char buf[27] = "0000-00-00 00:00:00.000000";
  auto put = [&buf](int at, std::int64_t value, int width) {
    for (int k = at + width - 1; k >= at; --k, value /= 10)
      buf[k] = static_cast<char>('0' + value % 10);
  };
  put(0, y, 4);
  put(5, m, 2);
  put(8, d, 2);
  put(11, secs / 3600, 2);
  put(14, secs / 60 % 60, 2);
  put(17, secs % 60, 2);
  if (frac == 0) return std::string(buf, 19);
  put(20, frac, 6);
  return std::string(buf, 26);
}

// An ISO 8601 date or date-time of a t="d" cell as YYYY-MM-DD HH:MM:SS[.ffffff].
std::optional<std::string> format_iso_date(std::string_view iso) {
  iso = trim(iso);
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
  std::int64_t micros = 0;
  if (iso.size() > 10) {
    if (iso[10] != 'T' && iso[10] != ' ') return std::nullopt;
    auto h = num(11, 2), mi = num(14, 2);
    if (!h || !mi || iso[13] != ':' || *h > 23 || *mi > 59) return std::nullopt;
    unsigned s = 0;
    std::size_t at = 16;
    if (iso.size() > 16 && iso[16] == ':') {
      auto sec = num(17, 2);
      if (!sec || *sec > 59) return std::nullopt;
      s = *sec;
      at = 19;
    }
    std::int64_t frac = 0;
    if (at < iso.size() && iso[at] == '.') {
      std::size_t digits = 0;
      ++at;
      while (at < iso.size() && iso[at] >= '0' && iso[at] <= '9') {
        if (digits < 6) frac = frac * 10 + (iso[at] - '0'), ++digits;
        ++at;
      }
      if (digits == 0) return std::nullopt;
      for (; digits < 6; ++digits) frac *= 10;
    }
    std::string_view zone = iso.substr(at);
    if (!zone.empty() && zone != "Z" && !(zone.size() == 6 && (zone[0] == '+' || zone[0] == '-')))
      return std::nullopt;
    micros = ((std::int64_t{*h} * 60 + *mi) * 60 + s) * 1000000 + frac;
  }
  return format_date_time(days, micros);
}

enum class CellKind { Number, Shared, Inline, Str, Bool, Error, Date };

}  // namespace

// --- Text forms ---

ColumnSpan ColumnSpan::parse(std::string_view letters) {
  std::size_t colon = letters.find(':');
  auto first = column_of_letters(trim(letters.substr(0, colon)));
  auto last =
      colon == std::string_view::npos ? first : column_of_letters(trim(letters.substr(colon + 1)));
  if (!first || !last)
    throw std::invalid_argument(fmt::format("'{}' is not a column range such as A:B", letters));
  return {std::min(*first, *last), std::max(*first, *last)};
}

std::optional<std::string> format_number(std::string_view stored) {
  // Whole numbers as written by spreadsheet programs: digits, maybe a '-', no zeros ahead.
  if (!stored.empty() && stored.size() <= 24) {
    std::size_t k = stored[0] == '-' ? 1 : 0;
    bool digits = k < stored.size() && stored[k] != '0';
    for (std::size_t i = k; digits && i < stored.size(); ++i)
      digits = stored[i] >= '0' && stored[i] <= '9';
    if (digits) return std::string(stored);
  }
  stored = trim(stored);
  std::string_view body = stored;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  if (std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; })) {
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
  if (!(serial >= 1) || serial >= 2958466) return std::nullopt;
  double whole = std::floor(serial);
  auto day = static_cast<std::int64_t>(whole);
  auto micros = 1000 * static_cast<std::int64_t>(std::llround((serial - whole) * 86400e3));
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
  return format_date_time(days, micros);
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

void decode_escapes_in_place(std::string& text) {
  if (text.find("_x") == std::string::npos && text.find("_X") == std::string::npos) return;
  text = decode_escapes(text);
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

// --- WorkbookReader ---

WorkbookReader::WorkbookReader(const std::filesystem::path& path, ReadLimits limits)
    : path_text_(path_to_utf8(path)), limits_(limits) {
  try {
    zip_ = std::make_unique<ZipReader>(path);
  } catch (const PackageError& e) {
    throw WorkbookError(fmt::format("'{}' is not a workbook: {}", path_text_, e.what()));
  }

  // The workbook part: the package's office document, or the usual name.
  std::string workbook_part = "xl/workbook.xml";
  const ByteBuffer root_rels = read_part("_rels/.rels", false);
  if (!root_rels.empty()) {
    for (auto& [id, rel] : parse_relationships(root_rels, "'" + path_text_ + "' _rels/.rels", "")) {
      if (ends_with(rel.type, "/officeDocument")) workbook_part = rel.target;
    }
  }
  const ByteBuffer workbook = read_part(workbook_part, false);
  if (workbook.empty())
    throw WorkbookError(fmt::format("'{}' is not a workbook: it has no workbook part", path_text_));

  std::string rels_part = folder_of(workbook_part) + "_rels/" +
                          workbook_part.substr(folder_of(workbook_part).size()) + ".rels";
  const ByteBuffer rels_xml = read_part(rels_part, false);
  std::unordered_map<std::string, Relationship> rels;
  if (!rels_xml.empty())
    rels = parse_relationships(rels_xml, "'" + path_text_ + "' " + rels_part,
                               folder_of(workbook_part));
  for (const auto& [id, rel] : rels) {
    if (ends_with(rel.type, "/styles")) styles_part_ = rel.target;
    if (ends_with(rel.type, "/sharedStrings")) shared_strings_part_ = rel.target;
  }

  XmlScanner x(workbook, "'" + path_text_ + "' " + workbook_part);
  bool first = true;
  for (Token t; (t = x.next()) != Token::Eof;) {
    if (t != Token::Start) continue;
    if (first) {
      if (x.name() != "workbook")
        throw WorkbookError(
            fmt::format("'{}' is not a workbook: its main part is <{}>", path_text_, x.name()));
      first = false;
      continue;
    }
    // Extension lists repeat main names in namespaces of their own (x15:workbookPr).
    if (!in_main_namespace(x)) continue;
    if (x.name() == "workbookPr") {
      auto v = x.attribute("date1904");
      date1904_ = v && (*v == "1" || *v == "true");
    } else if (x.name() == "sheet") {
      SheetInfo info;
      auto name = x.attribute("name");
      if (!name) x.fail("a sheet without a name");
      info.name = std::move(*name);
      auto state = x.attribute("state");
      info.hidden = state && (*state == "hidden" || *state == "veryHidden");
      auto id = x.attribute("id");
      auto rel = id ? rels.find(*id) : rels.end();
      if (rel == rels.end()) {
        info.kind = SheetKind::Other;
      } else {
        const std::string& type = rel->second.type;
        info.kind = ends_with(type, "/worksheet")     ? SheetKind::Worksheet
                    : ends_with(type, "/chartsheet")  ? SheetKind::Chartsheet
                    : ends_with(type, "/dialogsheet") ? SheetKind::Dialogsheet
                    : ends_with(type, "acrosheet")    ? SheetKind::Macrosheet
                                                      : SheetKind::Other;
        info.part = entry_name(rel->second.target).value_or("");
      }
      sheets_.push_back(std::move(info));
    }
  }
}

WorkbookReader::~WorkbookReader() = default;

std::optional<std::string> WorkbookReader::entry_name(const std::string& part) const {
  if (zip_->contains(part)) return part;
  // Part names are case-insensitive; zip entry names are not.
  for (const std::string& entry : zip_->names())
    if (ascii_iequals(entry, part)) return entry;
  return std::nullopt;
}

ByteBuffer WorkbookReader::read_part(const std::string& name, bool required) const {
  std::uint64_t left = limits_.max_total_size > inflated_ ? limits_.max_total_size - inflated_ : 0;
  std::uint64_t bound = std::min(limits_.max_part_size, left);
  try {
    std::optional<std::string> entry = entry_name(name);
    std::optional<ByteBuffer> data =
        entry ? zip_->read_buffer_if_present(*entry, bound) : std::optional<ByteBuffer>();
    if (!data) {
      if (required)
        throw WorkbookError(
            fmt::format("'{}' is damaged: its part '{}' is missing", path_text_, name));
      return {};
    }
    inflated_ += data->size();
    if (is_utf16(*data)) {
      std::optional<std::string> utf8 = utf16_to_utf8(*data);
      if (!utf8)
        throw WorkbookError(
            fmt::format("'{}' is damaged: its part '{}' is not valid UTF-16", path_text_, name));
      return ByteBuffer::copy_of(*utf8);
    }
    return std::move(*data);
  } catch (const PackageError& e) {
    throw WorkbookError(fmt::format("'{}' is damaged: {}", path_text_, e.what()));
  }
}

void WorkbookReader::load_styles() const {
  if (styles_loaded_) return;
  styles_loaded_ = true;
  if (styles_part_.empty()) return;
  const ByteBuffer xml = read_part(styles_part_, false);
  if (xml.empty()) return;
  XmlScanner x(xml, "'" + path_text_ + "' " + styles_part_);
  std::unordered_map<int, bool> custom;  // numFmtId → shows a date
  std::vector<int> xf_formats;
  int depth = 0, numfmts_depth = -1, cellxfs_depth = -1;
  for (Token t; (t = x.next()) != Token::Eof;) {
    if (t == Token::Start) {
      ++depth;
      std::string_view name = x.name();
      if (depth == 2 && name == "numFmts") numfmts_depth = depth;
      if (depth == 2 && name == "cellXfs") cellxfs_depth = depth;
      if (numfmts_depth > 0 && depth == numfmts_depth + 1 && name == "numFmt") {
        auto id = parse_unsigned<int>(x.raw_attribute("numFmtId").value_or(""));
        if (!id) x.fail("a number format without a numeric id");
        custom[*id] = is_date_format_code(x.attribute("formatCode").value_or(""));
      }
      if (cellxfs_depth > 0 && depth == cellxfs_depth + 1 && name == "xf")
        xf_formats.push_back(
            parse_unsigned<int>(x.raw_attribute("numFmtId").value_or("0")).value_or(0));
    } else if (t == Token::End) {
      if (depth == numfmts_depth) numfmts_depth = -1;
      if (depth == cellxfs_depth) cellxfs_depth = -1;
      --depth;
    }
  }
  date_styles_.reserve(xf_formats.size());
  for (int id : xf_formats) {
    auto it = custom.find(id);
    date_styles_.push_back(it != custom.end() ? it->second : is_date_format_id(id));
  }
}

void WorkbookReader::load_shared_strings() const {
  if (strings_loaded_) return;
  strings_loaded_ = true;
  if (shared_strings_part_.empty()) return;
  const ByteBuffer xml = read_part(shared_strings_part_, false);
  if (xml.empty()) return;
  XmlScanner x(xml, "'" + path_text_ + "' " + shared_strings_part_);
  bool in_si = false, in_t = false;
  int rph = 0;
  std::string text;
  for (Token t; (t = x.next()) != Token::Eof;) {
    if (t == Token::Start) {
      std::string_view name = x.name();
      if (name == "si") {
        text.clear();
        std::string_view simple;
        switch (x.simple_content("t", simple)) {
          case XmlScanner::Simple::Text:
            if (!decode_xml_text(simple, text)) x.fail("text is not UTF-8");
            [[fallthrough]];
          case XmlScanner::Simple::Empty:
            decode_escapes_in_place(text);
            shared_strings_.push_back(std::move(text));
            text.clear();
            break;
          case XmlScanner::Simple::No:
            in_si = true;
            break;
        }
      } else if (name == "t") {
        in_t = in_si && rph == 0;
      } else if (name == "rPh") {
        ++rph;
      } else if (name == "sst") {
        auto count = parse_unsigned<std::size_t>(x.raw_attribute("uniqueCount").value_or(""));
        if (count) shared_strings_.reserve(std::min(*count, xml.size() / 8));
      }
    } else if (t == Token::Text) {
      if (in_t) x.append_text(text);
    } else if (t == Token::End) {
      std::string_view name = x.name();
      if (name == "t") {
        in_t = false;
      } else if (name == "rPh") {
        --rph;
      } else if (name == "si") {
        in_si = false;
        decode_escapes_in_place(text);
        shared_strings_.push_back(std::move(text));
        text.clear();
      }
    }
  }
}

std::optional<std::size_t> WorkbookReader::first_worksheet() const {
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i].kind == SheetKind::Worksheet) return i;
  return std::nullopt;
}

std::size_t WorkbookReader::sheet_index(std::string_view name) const {
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i].name == name) return i;
  throw SheetNotFound(std::string(name),
                      fmt::format("'{}' has no sheet named '{}'", path_text_, name));
}

void WorkbookReader::read_cells(std::size_t index, CellSink& sink,
                                std::optional<ColumnSpan> columns) const {
  const SheetInfo& info = sheets_.at(index);
  if (info.kind != SheetKind::Worksheet) return;
  if (info.part.empty())
    throw WorkbookError(
        fmt::format("'{}' is damaged: sheet '{}' has no part", path_text_, info.name));
  load_styles();
  load_shared_strings();
  const ByteBuffer xml = read_part(info.part, true);
  XmlScanner x(xml, "'" + path_text_ + "' " + info.part);
  const std::uint32_t first_col = columns ? columns->first : 0;
  const std::uint32_t last_col = columns ? columns->last : kMaxColumns - 1;

  bool in_data = false, in_cell = false, in_v = false, in_is = false, in_t = false;
  int rph = 0;
  std::int64_t row = -1;  // current 0-based row
  std::uint32_t next_col = 0;
  // The cell being read.
  std::uint32_t cell_row = 0, cell_col = 0;
  CellKind kind = CellKind::Number;
  std::size_t style = 0;
  bool has_v = false;
  std::string v, inline_text;
  // The stored value: a slice of the part when it is one plain run of text (the usual
  // case for numbers and indexes), else the decoded text in `v`.
  std::string_view v_view;
  bool v_in_buffer = false;
  auto stored_value = [&]() -> std::string_view {
    return v_in_buffer ? std::string_view(v) : v_view;
  };

  auto parse_ref = [&](std::string_view ref) {
    std::uint32_t col = 0, r = 0;
    std::size_t k = 0;
    for (; k < ref.size() && k < 4; ++k) {
      char c = ref[k];
      if (c >= 'A' && c <= 'Z') {
        col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
      } else if (c >= 'a' && c <= 'z') {
        col = col * 26 + static_cast<std::uint32_t>(c - 'a' + 1);
      } else {
        break;
      }
    }
    std::size_t digits = 0;
    for (; k < ref.size() && digits < 8 && ref[k] >= '0' && ref[k] <= '9'; ++k, ++digits)
      r = r * 10 + static_cast<std::uint32_t>(ref[k] - '0');
    if (k != ref.size() || col == 0 || col > kMaxColumns || digits == 0 || r < 1 || r > kMaxRows)
      x.fail(fmt::format("cell reference '{}' outside A1:XFD1048576", ref));
    cell_col = col - 1;
    cell_row = r - 1;
  };

  // Every text handed out counts against the read's bound, so that a small part cannot
  // make the reader copy one huge shared string into thousands of cells.
  std::uint64_t handed_out = 0;
  auto count_out = [&](std::size_t size) {
    handed_out += size;
    if (handed_out > limits_.max_text_size)
      throw WorkbookError(
          fmt::format("'{}' is damaged or too large: sheet '{}' holds more than {} MB of text",
                      path_text_, info.name, limits_.max_text_size >> 20));
  };
  auto give = [&](std::uint32_t column, ValueType type, std::string&& text) {
    count_out(text.size());
    sink.cell(cell_row, column, type, std::move(text));
  };

  auto finish_cell = [&]() {
    if (cell_col < first_col || cell_col > last_col) return;
    const std::uint32_t out_col = cell_col - first_col;
    switch (kind) {
      case CellKind::Shared: {
        if (!has_v || trim(stored_value()).empty()) return;
        auto idx = parse_unsigned<std::size_t>(trim(stored_value()));
        if (!idx || *idx >= shared_strings_.size())
          x.fail(fmt::format("shared string index '{}' out of range", stored_value()));
        const std::string& s = shared_strings_[*idx];
        if (s.empty()) return;
        count_out(s.size());  // before the copy
        sink.cell(cell_row, out_col, ValueType::Text, std::string(s));
        return;
      }
      case CellKind::Inline:
        decode_escapes_in_place(inline_text);
        if (!inline_text.empty()) give(out_col, ValueType::Text, std::move(inline_text));
        return;
      case CellKind::Str:
        if (!has_v) return;
        if (!v_in_buffer) v.assign(v_view);
        decode_escapes_in_place(v);
        if (!v.empty()) give(out_col, ValueType::Text, std::move(v));
        return;
      case CellKind::Bool: {
        if (!has_v) return;
        std::string_view b = trim(stored_value());
        if (b == "1" || b == "true") {
          give(out_col, ValueType::Boolean, "True");
        } else if (b == "0" || b == "false") {
          give(out_col, ValueType::Boolean, "False");
        } else {
          x.fail(fmt::format("truth value '{}'", b));
        }
        return;
      }
      case CellKind::Error:
        return;
      case CellKind::Date: {
        std::string_view iso = trim(stored_value());
        if (!has_v || iso.empty()) return;
        auto text = format_iso_date(iso);
        if (text) {
          give(out_col, ValueType::Date, std::move(*text));
        } else {
          give(out_col, ValueType::Text, std::string(iso));
        }
        return;
      }
      case CellKind::Number: {
        if (!has_v) return;
        std::string_view stored = trim(stored_value());
        if (stored.empty()) return;
        if (style < date_styles_.size() && date_styles_[style]) {
          double serial;
          auto [end, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), serial);
          if (ec == std::errc() && end == stored.data() + stored.size()) {
            auto text = format_time_serial(serial);
            if (!text) text = format_date_serial(serial < 1 ? 1.0 : serial, date1904_);
            if (serial >= 0 && text) {
              give(out_col, ValueType::Date, std::move(*text));
              return;
            }
          }
        }
        // A number cell holding what is no finite number ("NaN", "inf", "1e309", "1,5")
        // reads as the text stored, as spreadsheet programs show it; the rest of the
        // sheet is fine.
        if (auto text = format_number(stored)) {
          give(out_col, ValueType::Number, std::move(*text));
        } else {
          give(out_col, ValueType::Text, std::string(stored));
        }
        return;
      }
    }
  };

  for (Token t; (t = x.next()) != Token::Eof;) {
    if (t == Token::Text) {
      if (in_v) {
        std::string_view raw = x.raw_text();
        bool plain = kind != CellKind::Str && !v_in_buffer && v_view.empty() &&
                     std::none_of(raw.begin(), raw.end(), [](char c) {
                       return c == '&' || c == '\r' || static_cast<unsigned char>(c) >= 0x80;
                     });
        if (plain) {
          v_view = raw;
        } else {
          if (!v_in_buffer) v.assign(v_view);
          v_in_buffer = true;
          x.append_text(v);
        }
      } else if (in_t) {
        x.append_text(inline_text);
      }
      continue;
    }
    std::string_view name = x.name();
    if (t == Token::Start) {
      if (!in_data) {
        if (name == "sheetData") {
          in_data = true;
        } else if (name == "dimension") {
          // "A1:O100001": the rows the sheet says it spans.
          std::string_view ref = x.raw_attribute("ref").value_or("");
          std::size_t digits = ref.find_last_not_of("0123456789");
          auto last = parse_unsigned<std::uint32_t>(
              digits == std::string_view::npos ? ref : ref.substr(digits + 1));
          if (last && *last <= kMaxRows) sink.expect_rows(*last, xml.size() / 8);
        }
        continue;
      }
      if (in_cell) {
        if (name == "v") {
          in_v = true;
          has_v = true;
          v.clear();
          v_view = {};
          v_in_buffer = false;
        } else if (name == "is") {
          in_is = true;
        } else if (name == "t") {
          in_t = in_is && rph == 0;
        } else if (name == "rPh") {
          ++rph;
        }
      } else if (name == "c") {
        in_cell = true;
        std::optional<std::string_view> ref, type, style_text;
        for (const XmlScanner::Attr& attr : x.attributes()) {
          if (attr.local.size() != 1) continue;
          switch (attr.local[0]) {
            case 'r':
              ref = attr.raw;
              break;
            case 't':
              type = attr.raw;
              break;
            case 's':
              style_text = attr.raw;
              break;
          }
        }
        if (ref) {
          parse_ref(*ref);
        } else {
          if (row < 0) x.fail("a cell outside a row");
          if (next_col >= kMaxColumns) x.fail("a row with more than 16384 cells");
          cell_row = static_cast<std::uint32_t>(row);
          cell_col = next_col;
        }
        next_col = cell_col + 1;
        kind = CellKind::Number;
        if (type) {
          if (*type == "s") {
            kind = CellKind::Shared;
          } else if (*type == "n") {
            kind = CellKind::Number;
          } else if (*type == "inlineStr") {
            kind = CellKind::Inline;
          } else if (*type == "str") {
            kind = CellKind::Str;
          } else if (*type == "b") {
            kind = CellKind::Bool;
          } else if (*type == "e") {
            kind = CellKind::Error;
          } else if (*type == "d") {
            kind = CellKind::Date;
          } else {
            x.fail(fmt::format("unknown cell type '{}'", *type));
          }
        }
        style = 0;
        if (style_text && !style_text->empty()) {
          auto parsed = parse_unsigned<std::size_t>(*style_text);
          if (!parsed) x.fail(fmt::format("bad style index '{}'", *style_text));
          style = *parsed;
        }
        has_v = false;
        inline_text.clear();
        // Most cells are <c …/> or <c …><v>…</v></c>: take them in one step.
        std::string_view simple;
        switch (x.simple_content("v", simple)) {
          case XmlScanner::Simple::Text:
            has_v = true;
            v_in_buffer = false;
            v_view = simple;
            if (kind == CellKind::Str) {
              if (!is_valid_utf8(simple)) x.fail("text is not UTF-8");
              v.assign(simple);
              v_in_buffer = true;
            }
            [[fallthrough]];
          case XmlScanner::Simple::Empty:
            in_cell = false;
            finish_cell();
            break;
          case XmlScanner::Simple::No:
            break;
        }
      } else if (name == "row") {
        if (auto r = x.raw_attribute("r")) {
          auto parsed = parse_unsigned<std::uint32_t>(*r);
          if (!parsed || *parsed < 1 || *parsed > kMaxRows)
            x.fail(fmt::format("row number '{}' outside 1…1048576", *r));
          row = *parsed - 1;
        } else {
          if (row + 1 >= kMaxRows) x.fail("more than 1048576 rows");
          ++row;
        }
        next_col = 0;
      }
    } else {  // Token::End
      if (!in_data) continue;
      if (in_cell) {
        if (name == "v") {
          in_v = false;
        } else if (name == "t") {
          in_t = false;
        } else if (name == "is") {
          in_is = false;
        } else if (name == "rPh") {
          --rph;
        } else if (name == "c") {
          in_cell = false;
          in_v = in_is = in_t = false;
          rph = 0;
          finish_cell();
        }
      } else if (name == "sheetData") {
        in_data = false;
      }
    }
  }
}

std::vector<std::string> list_sheet_names(const std::filesystem::path& path) {
  WorkbookReader reader(path);
  std::vector<std::string> names;
  for (const SheetInfo& sheet : reader.sheets()) names.push_back(sheet.name);
  return names;
}

}  // namespace zorvik::xlsx
