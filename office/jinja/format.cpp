/*
 * Implements percent formatting. percent_format scans the format string, copies its literal text
 * and parses each directive into a Spec of flags, width, precision and type. The value comes from
 * a "(key)" looked up in an object argument or from the next positional argument, and format_one
 * dispatches on the type to text, integer, real or %c formatting. Integers are formatted from
 * BigInteger digits and reals through snprintf, and every result passes through pad, which applies
 * the width and flags. A malformed directive, a missing key, a value of the wrong kind or a wrong
 * argument count throws Failure.
 */
#include "office/jinja/format.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "office/jinja/big_integer.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {

struct Spec {
  bool left = false, plus = false, space = false, zero = false, alternate = false;
  int width = 0;
  // -1 means no precision was given.
  int precision = -1;
  char type = 's';
};

[[noreturn]] void needs(char type, const char* what, const Value& v) {
  throw Failure(std::string("%") + type + ": нужно " + what + ", а не " + type_name(v));
}

// Floats are accepted only where floats_allowed is set (%d, %i and %u) and are truncated toward
// zero, so -2.7 gives -2. NaN and infinities throw.
BigInteger integer_for(const Spec& spec, const Value& v, bool floats_allowed) {
  if (v.is_integer() || v.is_bool()) return v.to_big_int();
  if (v.is_float() && floats_allowed) {
    double d = v.as_float();
    if (!std::isfinite(d))
      throw Failure(std::string("%") + spec.type + ": число не помещается в целое");
    return BigInteger::of_whole_double(std::trunc(d));
  }
  needs(spec.type, floats_allowed ? "число" : "целое число", v);
}

double float_for(const Spec& spec, const Value& v) {
  if (v.is_float()) return v.as_float();
  if (v.is_integer() || v.is_bool()) {
    // An integer too large for a double becomes infinite and is refused.
    const double d = v.to_big_int().to_double();
    if (std::isinf(d))
      throw Failure(std::string("%") + spec.type + ": целое число слишком велико для дробного");
    return d;
  }
  needs(spec.type, "число", v);
}

// Pads `body` (sign and digits already in it) to the width, as the flags say.
std::string pad(const Spec& spec, std::string body, bool numeric) {
  // Width counts code points, and the - flag wins over 0. Zeros go only into numbers, after the
  // sign and after a 0x, 0X or 0o prefix: "%#08x" of 255 builds "0xff" and pads it to "0x0000ff".
  auto length = static_cast<int>(unicode::length(body));
  if (length >= spec.width) return body;
  auto fill = static_cast<std::size_t>(spec.width - length);
  if (spec.left) return body + std::string(fill, ' ');
  if (spec.zero && numeric) {
    std::size_t digits_at = 0;
    if (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) digits_at = 1;
    if (body.size() > digits_at + 1 && body[digits_at] == '0' &&
        (body[digits_at + 1] == 'x' || body[digits_at + 1] == 'X' || body[digits_at + 1] == 'o')) {
      digits_at += 2;
    }
    return body.insert(digits_at, fill, '0');
  }
  return std::string(fill, ' ') + body;
}

std::string sign_of(const Spec& spec, bool negative) {
  // A minus always wins, and + wins over a space.
  if (negative) return "-";
  if (spec.plus) return "+";
  if (spec.space) return " ";
  return "";
}

std::string format_integer(const Spec& spec, const BigInteger& x) {
  const bool negative = x.negative();
  std::string body = x.magnitude_digits(spec.type == 'x' || spec.type == 'X' ? 16
                                        : spec.type == 'o'                   ? 8
                                                                             : 10);
  if (spec.type == 'X')
    for (char& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // For integers, precision is a minimum digit count: "%.3d" of -5 gives "-005".
  if (spec.precision > static_cast<int>(body.size())) {
    body.insert(0, static_cast<std::size_t>(spec.precision) - body.size(), '0');
  }
  // format_one maps %i and %u to 'd', so none of the decimal types gets a prefix.
  if (spec.alternate && spec.type != 'd') {
    body.insert(0, spec.type == 'X' ? "0X" : spec.type == 'x' ? "0x" : "0o");
  }
  return pad(spec, sign_of(spec, negative) + body, true);
}

std::string format_real(const Spec& spec, double x) {
  if (!std::isfinite(x)) {
    std::string body = std::isnan(x) ? "nan" : "inf";
    bool upper = spec.type == 'F' || spec.type == 'E' || spec.type == 'G';
    if (upper) body = std::isnan(x) ? "NAN" : "INF";
    // NaN never gets a minus sign; infinities keep theirs.
    return pad(spec, sign_of(spec, std::signbit(x) && !std::isnan(x)) + body, false);
  }
  std::string pattern = "%";
  if (spec.alternate) pattern += '#';
  pattern += '.';
  // The default precision is 6. The magnitude is printed and the sign added from signbit, so -0.0
  // keeps its minus and the + and space flags work as they do for integers.
  pattern += std::to_string(spec.precision < 0 ? 6 : spec.precision);
  pattern += spec.type;
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), std::fabs(x));
  return pad(spec, sign_of(spec, std::signbit(x)) + buffer, true);
}

std::string format_text(const Spec& spec, std::string text) {
  if (spec.precision >= 0) {
    std::size_t end = 0;
    // Precision cuts the text to that many code points rather than bytes.
    for (int k = 0; k < spec.precision && end < text.size(); ++k) unicode::next(text, end);
    text.resize(end);
  }
  return pad(spec, std::move(text), false);
}

std::string format_one(const Spec& spec, const Value& v, Limits& limits) {
  switch (spec.type) {
    case 's':
      return format_text(spec, charged_text(v, limits));
    case 'r':
    case 'a':
      // A list or an object is written as it prints, which is its literal form.
      return format_text(spec, v.is_list() || v.is_object() ? charged_text(v, limits) : repr(v));
    case 'd':
    case 'i':
    case 'u': {
      Spec as_d = spec;
      as_d.type = 'd';
      return format_integer(as_d, integer_for(spec, v, true));
    }
    case 'x':
    case 'X':
    case 'o':
      return format_integer(spec, integer_for(spec, v, false));
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      return format_real(spec, float_for(spec, v));
    case 'c': {
      std::string text;
      // Takes a one-code-point string as it is, or an integer code in 0..0x10FFFF. A code too
      // large for int64 becomes -1 and is refused as well.
      if (v.is_string() && unicode::length(v.as_string()) == 1) {
        text = v.as_string();
      } else {
        const BigInteger whole = integer_for(spec, v, false);
        const std::int64_t code = whole.to_int64().value_or(-1);
        if (code < 0 || code > 0x10FFFF)
          throw Failure("%c: нет символа с кодом " + whole.to_string());
        unicode::append(text, static_cast<char32_t>(code));
      }
      return pad(spec, std::move(text), false);
    }
    default:
      throw Failure(std::string("неизвестный формат «%") + spec.type + "»");
  }
}

}  // namespace

Value percent_format(std::string_view format, const Value& argument, bool is_tuple,
                     Limits& limits) {
  const List single{argument};
  // A non-tuple argument, or a tuple argument that is not a list, becomes the single positional
  // argument.
  const List& args = is_tuple && argument.is_list() ? argument.as_list() : single;
  // A list, an object or a missing value as the only argument may go unused.
  bool lenient =
      !is_tuple && (argument.is_list() || argument.is_object() || argument.is_undefined());
  std::size_t next = 0;
  std::string out;
  GrowingText text(out, limits);
  for (std::size_t i = 0; i < format.size();) {
    std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    i = percent + 1;
    if (i >= format.size()) throw Failure("формат обрывается на «%»");
    const Value* value = nullptr;
    if (format[i] == '(') {
      // The key runs to the first ')' and may be empty. Keys need an object argument and are
      // refused when the argument is a tuple.
      std::size_t close = format.find(')', i);
      if (close == std::string_view::npos) throw Failure("в формате не закрыта скобка ключа");
      std::string key(format.substr(i + 1, close - i - 1));
      if (!argument.is_object() || is_tuple) throw Failure("формату с ключами нужен словарь");
      value = argument.as_object().find(key);
      if (!value) throw Failure("в словаре нет ключа «" + key + "» для формата");
      i = close + 1;
    }
    // For example, "%(a)05.1f" with {'a': 3.14159} sets zero, width 5, precision 1 and type f,
    // which gives "003.1".
    Spec spec;
    for (; i < format.size(); ++i) {
      char c = format[i];
      if (c == '-')
        spec.left = true;
      else if (c == '+')
        spec.plus = true;
      else if (c == ' ')
        spec.space = true;
      else if (c == '0')
        spec.zero = true;
      else if (c == '#')
        spec.alternate = true;
      else
        break;
    }
    // Width digits are read only while the width is below 100000. Precision digits after a value
    // of 1000 or more are read but ignored.
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && spec.width < 100000) {
      spec.width = spec.width * 10 + (format[i++] - '0');
    }
    if (i < format.size() && format[i] == '.') {
      spec.precision = 0;
      for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
        if (spec.precision < 1000) spec.precision = spec.precision * 10 + (format[i] - '0');
      }
    }
    while (i < format.size() && (format[i] == 'l' || format[i] == 'h' || format[i] == 'L')) ++i;
    // The length modifiers l, h and L are skipped, and the format may not end before the type.
    if (i >= format.size()) throw Failure("формат обрывается на «%»");
    spec.type = format[i++];
    // The padding width is charged against the limits before the directive is formatted.
    text.charge(static_cast<std::size_t>(spec.width));
    // "%%" prints a percent sign and takes no argument.
    if (spec.type == '%') {
      out.push_back('%');
      continue;
    }
    // Unkeyed directives take the positional arguments in order.
    if (!value) {
      if (next >= args.size()) throw Failure("аргументов меньше, чем мест в формате");
      value = &args[next++];
    }
    out += format_one(spec, *value, limits);
    text.charge_appended();
  }
  // Leftover arguments are an error, unless a single list, object or undefined value was given,
  // which may go unused, as in "%%" % obj.
  if (next < args.size() && !lenient) throw Failure("аргументов больше, чем мест в формате");
  return Value(std::move(out));
}

}  // namespace zorvik::jinja
