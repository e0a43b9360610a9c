#include "office/jinja/str_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "office/jinja/big_integer.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw Failure("«format()»: " + what);
}

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Callers pass only digits (checked by is_digits or by a digit scan), so the only failure is size:
// anything above INT32_MAX, or past int64, fails, such as a width of 99999999999. This keeps
// widths, precisions and indices within int range.
std::int64_t number_of(std::string_view digits) {
  std::int64_t n = 0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (result.ec != std::errc() || n > INT32_MAX) fail("слишком большое число в формате");
  return n;
}

// A format description: [[fill]align][sign][z][#][0][width][,|_][.precision][type].
struct Spec {
  std::string fill = " ";
  bool fill_given = false;
  char align = 0;  // < > = ^, or 0 for the type's own
  char sign = 0;   // + - or space
  bool no_negative_zero = false;
  bool alternate = false;
  bool zero = false;
  std::int64_t width = 0;
  char grouping = 0;  // , or _
  std::int64_t precision = -1;
  char type = 0;
  bool empty = true;
};

bool is_align(char c) {
  return c == '<' || c == '>' || c == '=' || c == '^';
}

// A fill counts only when the character after the first code point is an alignment, so a fill may
// be any single character, even one several bytes long. For example, "*^10" gives fill "*", align
// '^' and width 10, "<5" gives align '<' and width 5, and in "<<3" the first '<' is the fill.
Spec parse_spec(std::string_view s) {
  Spec spec;
  spec.empty = s.empty();
  std::size_t i = 0;
  if (!s.empty()) {
    std::size_t after_first = 0;
    unicode::next(s, after_first);
    if (after_first < s.size() && is_align(s[after_first])) {
      spec.fill = std::string(s.substr(0, after_first));
      spec.fill_given = true;
      spec.align = s[after_first];
      i = after_first + 1;
    } else if (is_align(s[0])) {
      spec.align = s[0];
      i = 1;
    }
  }
  auto at = [&](char c) { return i < s.size() && s[i] == c; };
  if (at('+') || at('-') || at(' ')) spec.sign = s[i++];
  if (at('z')) spec.no_negative_zero = true, ++i;
  if (at('#')) spec.alternate = true, ++i;
  // An explicit fill turns off the 0 flag, so in "x<05" the 0 is read as part of the width, which
  // is 5.
  if (!spec.fill_given && at('0')) spec.zero = true, ++i;
  std::size_t from = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i > from) spec.width = number_of(s.substr(from, i - from));
  if (at(',') || at('_')) spec.grouping = s[i++];
  if (at(',') || at('_')) fail("нельзя задать и «,», и «_»");
  if (at('.')) {
    from = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == from) fail("после точки нет точности");
    spec.precision = number_of(s.substr(from, i - from));
  }
  // At most one character may remain, and it is taken as the type without being checked here;
  // "10xy" fails.
  if (s.size() - i > 1) fail("неверный формат «" + std::string(s) + "»");
  if (i < s.size()) spec.type = s[i];
  return spec;
}

[[noreturn]] void unknown_type(const Spec& spec, const char* what) {
  fail(std::string("тип «") + spec.type + "» неприменим к значению типа «" + what + "»");
}

std::string grouping_text(const Spec& spec) {
  return std::string("«") + spec.grouping + "»";
}

// The fill and the alignment a format description pads with: the "0" flag fills with zeros (after
// the sign, for a number, unless an alignment is given); numbers go to the right by default, other
// values to the left.
Spec padding_of(Spec spec, bool numeric) {
  if (spec.zero) {
    spec.fill = "0";
    if (!spec.align && numeric) spec.align = '=';
  }
  if (!spec.align) spec.align = numeric ? '>' : '<';
  return spec;
}

// Appends sign + body, padded to the width as `spec` (padding_of) aligns it.
void pad(GrowingText& text, std::string& out, const Spec& spec, std::string_view sign,
         std::string_view body) {
  // Widths count code points, so a multi-byte fill or body counts once per character, and the
  // whole text is charged before anything is written. '^' puts the odd fill unit on the right:
  // width 6 around "abc" gives 1 unit on the left and 2 on the right. '=' puts the fill between
  // the sign and the body.
  const auto length = static_cast<std::int64_t>(unicode::length(sign) + unicode::length(body));
  const std::int64_t margin = std::max<std::int64_t>(spec.width - length, 0);
  const char align = spec.align;
  const std::string& fill = spec.fill;
  text.charge(sign.size() + body.size() + static_cast<std::size_t>(margin) * fill.size());
  const std::int64_t left = align == '<' ? 0 : align == '^' ? margin / 2 : margin;
  auto fill_up = [&](std::int64_t n) {
    for (std::int64_t k = 0; k < n; ++k) out += fill;
  };
  if (align == '=') {
    out += sign;
    fill_up(margin);
  } else {
    fill_up(left);
    out += sign;
  }
  out += body;
  if (align != '=') fill_up(margin - left);
}

void format_string(GrowingText& text, std::string& out, std::string_view s, const Spec& spec) {
  if (spec.type && spec.type != 's') unknown_type(spec, "строка");
  if (spec.sign) fail("знак неприменим к строке");
  if (spec.alternate) fail("«#» неприменим к строке");
  if (spec.align == '=') fail("выравнивание «=» неприменимо к строке");
  if (spec.grouping) fail(grouping_text(spec) + " неприменим к строке");
  if (spec.no_negative_zero) fail("«z» неприменим к строке");
  // Precision cuts a string to that many code points: ".2" turns "héllo" into "hé".
  if (spec.precision >= 0) {
    std::size_t end = 0;
    for (std::int64_t k = 0; k < spec.precision && end < s.size(); ++k) unicode::next(s, end);
    s = s.substr(0, end);
  }
  pad(text, out, padding_of(spec, false), "", s);
}

// The leading digits of `body` grouped by `separator` every `size` digits from the right;
// with `min_width`, padded with grouped zeros to at least that many characters (never
// starting with a separator), as zero padding with grouping pads.
std::string grouped(std::string_view body, char separator, std::size_t size,
                    std::int64_t min_width) {
  // Digits are taken from the right into `reversed`, with a separator before every `size`-th one:
  // "1234567.89" with ',' and 3 becomes "1,234,567.89". Zero padding continues until `min_width`;
  // if that width is reached right after a separator, one more '0' is added so the text never
  // starts with a separator, so "12" with min_width 4 gives "0,012".
  std::size_t digits = 0;
  while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') ++digits;
  std::string reversed;
  std::size_t taken = 0;
  while (taken < digits || static_cast<std::int64_t>(reversed.size()) < min_width) {
    if (taken > 0 && taken % size == 0) {
      reversed.push_back(separator);
      if (taken >= digits && static_cast<std::int64_t>(reversed.size()) >= min_width) {
        reversed.push_back('0');
        break;
      }
    }
    reversed.push_back(taken < digits ? body[digits - 1 - taken] : '0');
    ++taken;
  }
  return std::string(reversed.rbegin(), reversed.rend()) + std::string(body.substr(digits));
}

// Appends a number: its magnitude's text `body` (digits first), signed and prefixed as
// the format description asks, grouped and padded.
void append_number(GrowingText& text, std::string& out, const Spec& given, bool negative,
                   std::string prefix, std::string body, std::size_t group_size) {
  // The prefix follows the sign, so '=' padding goes between the prefix and the digits: "#08x" on
  // 255 gives "0x0000ff".
  const Spec spec = padding_of(given, true);
  std::string sign = negative ? "-" : spec.sign == '+' ? "+" : spec.sign == ' ' ? " " : "";
  sign += prefix;
  if (spec.grouping) {
    std::int64_t min_width = 0;
    if (spec.align == '=' && spec.fill == "0") {
      std::size_t digits = 0;
      while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') ++digits;
      // With zero padding, the grouped digits must fill the width minus the sign, the prefix and
      // any text after the digits: 1234567 with "010," gives min_width 10 and "01,234,567".
      min_width = spec.width - static_cast<std::int64_t>(sign.size() + body.size() - digits);
    }
    text.charge(static_cast<std::size_t>(std::max<std::int64_t>(min_width, 0)) + 2 * body.size());
    body = grouped(body, spec.grouping, group_size, min_width);
  }
  pad(text, out, spec, sign, body);
}

// ',' goes only with 'd', while '_' also goes with 'b', 'o', 'x' and 'X'. Non-decimal digits group
// by four: "_x" on 1048575 gives "f_ffff".
void format_integer(GrowingText& text, std::string& out, const BigInteger& x, const Spec& spec) {
  if (spec.precision >= 0) fail("точность неприменима к целому числу");
  const char type = spec.type ? spec.type : 'd';
  if (spec.grouping == ',' && type != 'd') fail(grouping_text(spec) + " с типом «" + type + "»");
  if (spec.grouping == '_' && type != 'd' && type != 'b' && type != 'o' && type != 'x' &&
      type != 'X') {
    fail(grouping_text(spec) + " с типом «" + type + "»");
  }
  if (spec.no_negative_zero) fail("«z» неприменим к целому числу");
  const bool negative = x.negative();
  // 'c' prints the character with that code point, padded as a number would be, so it is
  // right-aligned by default.
  if (type == 'c') {
    if (spec.sign) fail("знак неприменим к типу «c»");
    if (spec.alternate) fail("«#» неприменим к типу «c»");
    const auto code = x.to_int64();
    if (!code || *code < 0 || *code > 0x10FFFF) fail("код символа вне 0..0x10FFFF");
    const auto magnitude = static_cast<std::uint64_t>(*code);
    std::string c;
    unicode::append(c, static_cast<char32_t>(magnitude));
    return pad(text, out, padding_of(spec, true), "", c);
  }
  int base = 10;
  std::string prefix;
  switch (type) {
    case 'd':
    case 'n':
      break;
    case 'b':
      base = 2, prefix = "0b";
      break;
    case 'o':
      base = 8, prefix = "0o";
      break;
    case 'x':
      base = 16, prefix = "0x";
      break;
    case 'X':
      base = 16, prefix = "0X";
      break;
    default:
      unknown_type(spec, "целое число");
  }
  std::string body = x.magnitude_digits(base);
  if (type == 'X') {
    for (char& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  append_number(text, out, spec, negative, spec.alternate ? prefix : "", std::move(body),
                base == 10 ? 3 : 4);
}

// printf of one double.
std::string printed(const char* format, int precision, double x) {
  const int size = std::snprintf(nullptr, 0, format, precision, x);
  std::string s(static_cast<std::size_t>(size), '\0');
  std::snprintf(s.data(), s.size() + 1, format, precision, x);
  return s;
}

// The 'g' form with `precision` significant digits, as Python forms it; `add_dot_0` for
// the form without a type, which keeps a digit after the point and turns to an exponent
// a digit sooner.
std::string general(double x, std::int64_t precision, bool alternate, bool add_dot_0) {
  if (precision == 0) precision = 1;
  const int p = static_cast<int>(precision);
  const std::string scientific = printed("%.*e", p - 1, x);
  const std::size_t e = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  const int point = exponent + 1;  // digits before the point
  std::string body;
  bool exponential = point <= -4 || point > (add_dot_0 ? p - 1 : p);
  body = exponential ? scientific.substr(0, e) : printed("%.*f", std::max(p - point, 0), x);
  if (!alternate && body.find('.') != std::string::npos) {
    while (body.back() == '0') body.pop_back();
    if (body.back() == '.') body.pop_back();
  }
  if (alternate && body.find('.') == std::string::npos) body += '.';
  if (add_dot_0 && !exponential && body.find('.') == std::string::npos) body += ".0";
  if (exponential) body += scientific.substr(e);
  return body;
}

void format_real(GrowingText& text, std::string& out, double x, const Spec& spec) {
  const char type = spec.type;
  const bool upper = type == 'F' || type == 'E' || type == 'G';
  if (spec.grouping && type == 'n') fail(grouping_text(spec) + " с типом «n»");
  const std::int64_t precision = spec.precision;
  // Enough room for the digits of any double in fixed form and of the precision asked.
  text.charge(static_cast<std::size_t>(std::max<std::int64_t>(precision, 0)) + 330);
  const double magnitude = std::fabs(x);
  std::string body;
  if (!std::isfinite(x)) {
    body = std::isnan(x) ? "nan" : "inf";
    if (type == '%') body += '%';
  } else {
    switch (type) {
      case 'f':
      case 'F':
      case '%':
        body = printed(spec.alternate ? "%#.*f" : "%.*f", precision < 0 ? 6 : int(precision),
                       type == '%' ? magnitude * 100 : magnitude);
        if (type == '%') body += '%';
        break;
      case 'e':
      case 'E':
        body = printed(spec.alternate ? "%#.*e" : "%.*e", precision < 0 ? 6 : int(precision),
                       magnitude);
        break;
      case 'g':
      case 'G':
      case 'n':
        body = general(magnitude, precision < 0 ? 6 : precision, spec.alternate, false);
        break;
      case 0:
        body = precision < 0 ? format_float(magnitude)
                             : general(magnitude, precision, spec.alternate, true);
        break;
      default:
        unknown_type(spec, "дробное число");
    }
  }
  // Upper-case types also turn "inf" and "nan" into "INF" and "NAN".
  if (upper) {
    for (char& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // NaN never gets a minus sign, whatever its sign bit.
  bool negative = std::signbit(x) && !std::isnan(x);
  // With 'z', the minus is dropped when no digit 1–9 stands before any exponent: -0.001 with
  // "z.2f" gives "0.00".
  if (negative && spec.no_negative_zero && std::isfinite(x)) {
    // Rounded to zero: "-0.00" is shown as "0.00".
    const std::size_t significant = body.find_first_of("123456789");
    const std::size_t exponent = body.find_first_of("eE");
    if (significant == std::string::npos || significant > exponent) negative = false;
  }
  append_number(text, out, spec, negative, "", std::move(body), 3);
}

// An integer formatted with one of these types is first turned into a double; 'n' is not among
// them, so an integer with 'n' stays an integer.
bool is_float_type(char type) {
  return type == 'e' || type == 'E' || type == 'f' || type == 'F' || type == 'g' || type == 'G' ||
         type == '%';
}

// Python's ascii(): the literal form with every character past ASCII escaped.
std::string ascii_of(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t from = i;
    const char32_t c = unicode::next(text, i);
    if (c < 0x80) {
      out.append(text.substr(from, i - from));
      continue;
    }
    char buffer[12];
    std::snprintf(buffer, sizeof buffer,
                  c < 0x100     ? "\\x%02x"
                  : c < 0x10000 ? "\\u%04x"
                                : "\\U%08x",
                  static_cast<unsigned>(c));
    out += buffer;
  }
  return out;
}

// One Formatter serves a whole format string, nested spec fields included, so numbering_ and next_
// carry across every field, and automatic and numbered fields may not be mixed anywhere in it.
class Formatter {
 public:
  Formatter(const CallArgs& args, Limits& limits) : args_(args), limits_(limits) {}

  // Appends `format` with its fields replaced to `out`; `depth` counts specs inside
  // fields, which may hold fields of their own once.
  void run(std::string_view format, std::string& out, int depth) {
    GrowingText text(out, limits_);
    for (std::size_t i = 0; i < format.size();) {
      const char c = format[i];
      if (c != '{' && c != '}') {
        std::size_t next = format.find_first_of("{}", i);
        if (next == std::string_view::npos) next = format.size();
        text.append(format.substr(i, next - i));
        i = next;
        continue;
      }
      // A doubled brace stands for one: "{{" prints "{".
      if (i + 1 < format.size() && format[i + 1] == c) {
        text.append(format.substr(i, 1));
        i += 2;
        continue;
      }
      if (c == '}') fail("одиночная «}» в строке формата");
      std::size_t end = i + 1;
      // Braces are matched, so in "{0:{1}}" the field runs to the outer '}' and its spec holds
      // "{1}".
      for (int open = 1; end < format.size(); ++end) {
        if (format[end] == '{') ++open;
        if (format[end] == '}' && --open == 0) break;
      }
      if (end >= format.size()) fail("поле не закрыто «}»");
      field(format.substr(i + 1, end - i - 1), text, out, depth);
      i = end + 1;
    }
  }

 private:
  void field(std::string_view field, GrowingText& text, std::string& out, int depth) {
    std::size_t k = 0;
    // The name ends at the first '!' or ':' outside brackets, so "{0[a:b]}" reads a:b as a key.
    for (; k < field.size() && field[k] != '!' && field[k] != ':'; ++k) {
      if (field[k] == '{') fail("«{» в имени поля");
      if (field[k] == '[') {
        while (k < field.size() && field[k] != ']') ++k;
        if (k == field.size()) break;
      }
    }
    const std::string_view name = field.substr(0, k);
    char conversion = 0;
    if (k < field.size() && field[k] == '!') {
      if (k + 1 >= field.size()) fail("после «!» нет преобразования");
      conversion = field[k + 1];
      k += 2;
      if (k < field.size() && field[k] != ':') fail("после преобразования ожидалось «:»");
    }
    std::string_view spec_text = k < field.size() ? field.substr(k + 1) : std::string_view();
    std::string expanded;
    if (spec_text.find('{') != std::string_view::npos) {
      // Spec fields are expanded only once: "{0:{1}}" works, while a field inside that nested one
      // fails.
      if (depth >= 1) fail("слишком глубоко вложенные поля");
      run(spec_text, expanded, depth + 1);
      spec_text = expanded;
    }
    Value value = resolve(name);
    switch (conversion) {
      case 0:
        break;
      case 's':
        value = Value(charged_text(value, limits_));
        break;
      case 'r':
      case 'a': {
        charged_text(value, limits_);  // bounds the literal form, which is about as long
        std::string literal = repr(value);
        value = Value(conversion == 'a' ? ascii_of(literal) : std::move(literal));
        break;
      }
      default:
        fail(std::string("неизвестное преобразование «!") + conversion + "»");
    }
    format_value(value, spec_text, text, out);
  }

  void format_value(const Value& v, std::string_view spec_text, GrowingText& text,
                    std::string& out) {
    const Spec spec = parse_spec(spec_text);
    // Undefined formats as the empty string. A bool with no spec prints True or False; with a spec
    // it formats as 1 or 0, so "d" on true gives "1". An integer with a real type goes through a
    // double and fails when that double would be infinite. Lists, objects and other values accept
    // only an empty spec and print as their text.
    if (v.is_string() || v.is_undefined()) {
      return format_string(text, out, v.is_string() ? v.as_string() : "", spec);
    }
    if (v.is_bool() && spec.empty) return text.append(v.as_bool() ? "True" : "False");
    if (v.is_integer() || v.is_bool()) {
      const BigInteger x = v.to_big_int();
      if (is_float_type(spec.type)) {
        const double d = x.to_double();
        if (std::isinf(d)) fail("целое число слишком велико для дробного");
        return format_real(text, out, d, spec);
      }
      return format_integer(text, out, x, spec);
    }
    if (v.is_float()) return format_real(text, out, v.as_float(), spec);
    if (!spec.empty) {
      fail("формат «" + std::string(spec_text) + "» неприменим к значению типа «" + type_name(v) +
           "»");
    }
    text.append_text(v);
  }

  // The argument a field names, with its attributes and items read.
  Value resolve(std::string_view name) {
    std::size_t k = name.find_first_of(".[");
    if (k == std::string_view::npos) k = name.size();
    const std::string_view first = name.substr(0, k);
    Value value;
    if (first.empty() || is_digits(first)) {
      const bool automatic = first.empty();
      if (automatic ? numbering_ == Numbering::Manual : numbering_ == Numbering::Automatic) {
        fail("нельзя смешивать поля «{}» и поля с номерами");
      }
      numbering_ = automatic ? Numbering::Automatic : Numbering::Manual;
      const std::int64_t index = automatic ? next_++ : number_of(first);
      if (index >= static_cast<std::int64_t>(args_.positional.size())) {
        fail("нет аргумента номер " + std::to_string(index));
      }
      value = args_.positional[static_cast<std::size_t>(index)];
    } else {
      std::size_t i = 0;
      while (i < args_.names.size() && args_.names[i] != first) ++i;
      if (i == args_.names.size()) fail("нет аргумента «" + std::string(first) + "»");
      value = args_.named[i];
    }
    while (k < name.size()) {
      const bool item = name[k] == '[';
      if (!item && name[k] != '.') fail("после «]» может стоять только «.» или «[»");
      const std::size_t from = k + 1;
      k = item ? name.find(']', from) : name.find_first_of(".[", from);
      if (item && k == std::string_view::npos) fail("нет «]» в поле");
      if (k == std::string_view::npos) k = name.size();
      const std::string_view key = name.substr(from, k - from);
      if (key.empty()) fail("пустое имя атрибута в поле");
      if (item) ++k;
      const Value* found = nullptr;
      if (value.is_object()) {
        found = value.as_object().find(key);
      } else if (value.is_list() && item && is_digits(key)) {
        const std::int64_t index = number_of(key);
        if (index < static_cast<std::int64_t>(value.as_list().size())) {
          found = &value.as_list()[static_cast<std::size_t>(index)];
        }
      }
      if (!found) fail("у " + short_repr(value, 60) + " нет «" + std::string(key) + "»");
      // The item is copied out before `value` is replaced, since `found` points inside it.
      Value next = *found;
      value = std::move(next);
    }
    return value;
  }

  enum class Numbering { None, Automatic, Manual };
  const CallArgs& args_;
  Limits& limits_;
  Numbering numbering_ = Numbering::None;
  std::int64_t next_ = 0;
};

}  // namespace

// Each call gets a fresh Formatter, so numbering starts over for every format string.
Value str_format(std::string_view format, const CallArgs& args, Limits& limits) {
  std::string out;
  Formatter(args, limits).run(format, out, 0);
  return Value(std::move(out));
}

}  // namespace zorvik::jinja
