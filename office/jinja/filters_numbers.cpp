/*
 * Implements the number filters int, float, round, abs and filesizeformat. Text becomes numbers
 * through parse_int and parse_float, which both use take_digits, so "_" is accepted between
 * digits. Integers stay 64-bit Values when they fit and become BigInteger Values when they don't.
 * round's "common" method rounds halves to even with a helper for each type, while "ceil" and
 * "floor" scale a double. Input that can't be used either throws Failure or, in int and float,
 * returns the caller's fallback argument.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "office/jinja/big_integer.h"
#include "office/jinja/filter_support.h"
#include "office/jinja/operators.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja::builtin {
namespace {

// Digits with single "_" between them, as numbers are written in code; the digits are
// appended to `out`. Returns the length taken.
std::size_t take_digits(std::string_view s, std::string& out, int base = 10) {
  // Letters count as 10–35; any other character gets 99, which is never below a base of at most
  // 36.
  auto digit = [&](char c) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'z') ? c - 'a' + 10
            : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                                     : 99;
    return d < base;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    if (digit(s[i])) {
      out.push_back(s[i++]);
    } else if (s[i] == '_' && i > 0 && digit(s[i - 1]) && i + 1 < s.size() && digit(s[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

std::optional<Value> parse_int(std::string_view text, int base) {
  std::string_view s = strip_spaces(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The prefix is stripped only if it matches the base: "0x1F" with base 16 reads "1F", while with
  // base 10 the "x" makes the parse fail. The size > 2 test leaves a bare "0x" alone.
  if (s.size() > 2 && s[0] == '0') {
    // OR-ing 0x20 lowercases an ASCII letter, so "0X" works too.
    char p = static_cast<char>(s[1] | 0x20);
    if ((p == 'x' && base == 16) || (p == 'o' && base == 8) || (p == 'b' && base == 2)) {
      s.remove_prefix(2);
      // One "_" is allowed right after the prefix, as in "0x_ff".
      if (!s.empty() && s[0] == '_') s.remove_prefix(1);
    }
  }
  std::string digits;
  // The sign goes into `digits` so that from_chars and BigInteger::parse both see it.
  if (negative) digits.push_back('-');
  std::size_t taken = take_digits(s, digits, base);
  // All of the remaining text must be digits; empty text fails.
  if (taken == 0 || taken != s.size()) return std::nullopt;
  std::int64_t value = 0;
  // from_chars fails for values beyond int64, such as "9223372036854775808", which then go to
  // BigInteger.
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (result.ec == std::errc()) return Value(value);
  auto big = BigInteger::parse(digits, base);
  if (!big) throw Failure("слишком большое целое число: " + std::string(text));
  return Value::integer(*big);
}

Value float_to_int(double d) {
  // The bounds are ±2^63: doubles in [-2^63, 2^63) are truncated toward zero into int64, and
  // others become a BigInteger of the truncated value.
  if (d >= 9223372036854775808.0 || d < -9223372036854775808.0)
    return Value::integer(BigInteger::of_whole_double(std::trunc(d)));
  return Value(static_cast<std::int64_t>(d));
}

// round(x, digits) with halves to even on the exact binary value.
double round_float(double x, std::int64_t digits) {
  // Non-finite x, or more than 323 digits, returns x unchanged. Below -308 the unit 10^-digits
  // exceeds the largest double, so the result is zero with the sign of x.
  if (!std::isfinite(x) || digits > 323) return x;
  if (digits < -308) return std::copysign(0.0, x);
  char buffer[512];
  if (digits >= 0) {
    // "%.*f" rounds the exact binary value, so 2.675 with 2 digits gives 2.67, since its stored
    // value is just below 2.675.
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(digits), x);
    return std::strtod(buffer, nullptr);
  }
  // To a multiple of 10^-digits: keep (decimal exponent + 1 + digits) significant digits.
  std::snprintf(buffer, sizeof buffer, "%.17e", x);
  // For x = 1234.5 and digits = -2, the exponent is 3, so significant = 2; "%.1e" gives "1.2e+03",
  // that is 1200.
  int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  int significant = exponent + 1 + static_cast<int>(digits);
  if (significant > 0) {
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, x);
    return std::strtod(buffer, nullptr);
  }
  // When x is below the unit but of its order, only its size decides: 60 with -2 gives 100, while
  // exactly 50 gives 0, the even multiple.
  if (significant == 0) {
    double unit = std::pow(10.0, static_cast<double>(-digits));
    return std::fabs(x) > unit / 2 ? std::copysign(unit, x) : std::copysign(0.0, x);
  }
  return std::copysign(0.0, x);
}

std::int64_t round_int(std::int64_t x, std::int64_t digits) {
  if (digits >= 0) return x;
  if (digits < -18) return 0;
  std::int64_t unit = 1;
  for (std::int64_t k = 0; k < -digits; ++k) unit *= 10;
  // C++ division truncates toward zero, so a negative remainder is turned into floor form: -150
  // with -2 gives q = -1, r = -50, then r = 50, q = -2. That is a tie with q even, so the result
  // is -200, and 250 likewise gives 200.
  std::int64_t q = x / unit, r = x % unit;
  if (r < 0) {
    r += unit;
    --q;
  }
  if (r * 2 > unit || (r * 2 == unit && (q & 1))) ++q;
  std::int64_t result = 0;
  // Rounding up near the int64 limits can overflow q * unit; that case throws.
  if (__builtin_mul_overflow(q, unit, &result))
    throw Failure("целое число вне допустимого диапазона");
  return result;
}

// An integer beyond 64 bits rounded to `digits` (negative: to a multiple of 10^-digits),
// halves to even, as Python rounds integers.
Value round_big(const BigInteger& x, std::int64_t digits) {
  if (digits >= 0) return Value::integer(x);
  if (-digits > static_cast<std::int64_t>(BigInteger::kMaxDigits)) return Value(0);
  const BigInteger unit = *BigInteger::power(BigInteger(10), static_cast<std::uint64_t>(-digits));
  BigInteger quotient, remainder;
  BigInteger::floor_divide(x, unit, quotient, remainder);
  // Compares 2 * remainder with the unit to find values above half and exact halves, as in
  // round_int.
  const auto twice = (remainder + remainder) <=> unit;
  if (twice > 0 || (twice == 0 && quotient.is_odd())) quotient = quotient + BigInteger(1);
  return Value::integer(quotient * unit);
}

// A number as a double; an integer too large for one fails, as in Python.
double as_double(const Value& in, const char* filter) {
  if (in.is_float()) return in.as_float();
  if (in.is_bool()) return in.as_bool() ? 1 : 0;
  if (in.is_int()) return static_cast<double>(in.as_int());
  // What is left is a BigInteger, whose conversion can overflow to infinity.
  const double d = in.as_big_int().to_double();
  if (std::isinf(d))
    throw Failure(std::string("фильтр ") + filter + ": целое число слишком велико для дробного");
  return d;
}

}  // namespace

// Accepts an optional sign, then "inf", "infinity" or "nan" in any case, or digits with an
// optional fraction and exponent. The whole stripped text must match.
std::optional<double> parse_float(std::string_view text) {
  std::string_view s = strip_spaces(text);
  std::string clean;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean.push_back(s[i++]);
  std::string rest;
  for (char c : s.substr(i)) rest.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  if (rest == "inf" || rest == "infinity" || rest == "nan") {
    double v = rest == "nan" ? std::nan("") : HUGE_VAL;
    return clean == "-" ? -v : v;
  }
  // `clean` is the number without underscores: "1_000.5e-3" gives "1000.5e-3" for strtod.
  std::size_t whole = take_digits(s.substr(i), clean);
  i += whole;
  std::size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    clean.push_back('.');
    ++i;
    fraction = take_digits(s.substr(i), clean);
    i += fraction;
  }
  // "." alone fails, while "5." and ".5" are accepted.
  if (whole == 0 && fraction == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    clean.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean.push_back(s[i++]);
    std::size_t exponent = take_digits(s.substr(i), clean);
    // An exponent mark with no digits, as in "1e", fails.
    if (exponent == 0) return std::nullopt;
    i += exponent;
  }
  if (i != s.size()) return std::nullopt;
  return std::strtod(clean.c_str(), nullptr);
}

Value f_int(const Value& in, Args args, Limits& limits) {
  // The first argument is the fallback, 0 by default; the second is the base, 10 by default.
  Value fallback = args[0] ? *args[0] : Value(0);
  std::int64_t base = arg_int(args, 1, 10, "base");
  if (base < 2 || base > 36) throw Failure("основание системы счисления должно быть от 2 до 36");
  switch (in.type()) {
    case Value::Type::Undefined:
      throw Failure("фильтр int: значение не определено");
    case Value::Type::Bool:
      return Value(in.as_bool() ? 1 : 0);
    case Value::Type::Int:
    case Value::Type::BigInt:
      return in;
    case Value::Type::Float:
      // NaN and infinities give the fallback, because they have no integer.
      if (!std::isfinite(in.as_float())) return fallback;
      return float_to_int(in.as_float());
    case Value::Type::String: {
      // Text is tried as an integer in the given base first, then as a decimal float truncated
      // toward zero: "3.7" gives 3 and "1e3" gives 1000.
      if (auto v = parse_int(in.as_string(), static_cast<int>(base))) return *v;
      auto d = parse_float(in.as_string());
      if (!d || !std::isfinite(*d)) return fallback;
      return float_to_int(*d);
    }
    default:
      return fallback;
  }
}

Value f_float(const Value& in, Args args, Limits& limits) {
  Value fallback = args[0] ? *args[0] : Value(0.0);
  switch (in.type()) {
    case Value::Type::Undefined:
      throw Failure("фильтр float: значение не определено");
    case Value::Type::Bool:
      return Value(in.as_bool() ? 1.0 : 0.0);
    case Value::Type::Int:
      return Value(static_cast<double>(in.as_int()));
    case Value::Type::BigInt: {
      double d = in.as_big_int().to_double();
      if (std::isinf(d)) throw Failure("фильтр float: целое число слишком велико для дробного");
      return Value(d);
    }
    case Value::Type::Float:
      return in;
    case Value::Type::String: {
      auto d = parse_float(in.as_string());
      return d ? Value(*d) : fallback;
    }
    default:
      return fallback;
  }
}

Value f_round(const Value& in, Args args, Limits& limits) {
  if (in.is_undefined()) throw Failure("фильтр round: значение не определено");
  if (!in.is_number()) throw Failure(std::string("фильтр round: не число, а ") + type_name(in));
  std::int64_t precision = arg_int(args, 0, 0, "precision");
  std::string method = arg_text(args, 1, "common", limits);
  if (method == "common") {
    if (in.is_big_int()) return round_big(in.as_big_int(), precision);
    if (!in.is_float()) {
      // A bool counts as the integer 0 or 1.
      std::int64_t x = in.is_bool() ? in.as_bool() : in.as_int();
      return Value(round_int(x, precision));
    }
    return Value(round_float(in.as_float(), precision));
  }
  if (method != "ceil" && method != "floor") {
    throw Failure("фильтр round: способ округления должен быть common, ceil или floor, а не " +
                  method);
  }
  // ceil and floor always give a float, worked through a scaled double: 2.345 with ceil and 2
  // gives 234.5 → 235 → 2.35, and 1234 with floor and -2 gives 12.34 → 12 → 1200.0.
  double x = as_double(in, "round");
  double scale = std::pow(10.0, static_cast<double>(precision));
  double scaled = x * scale;
  double rounded = method == "ceil" ? std::ceil(scaled) : std::floor(scaled);
  return Value(rounded / scale);
}

Value f_abs(const Value& in, Args, Limits& limits) {
  if (in.is_float()) return Value(std::fabs(in.as_float()));
  if (in.is_big_int()) return in.as_big_int().negative() ? negate(in) : in;
  if (in.is_int() || in.is_bool()) {
    // A bool becomes the integer 0 or 1 rather than staying a bool.
    std::int64_t x = in.is_bool() ? in.as_bool() : in.as_int();
    return x < 0 ? negate(Value(x)) : Value(x);
  }
  if (in.is_undefined()) throw Failure("фильтр abs: значение не определено");
  throw Failure(std::string("фильтр abs: не число, а ") + type_name(in));
}

Value f_filesizeformat(const Value& in, Args args, Limits& limits) {
  double bytes = 0;
  if (in.is_string()) {
    auto parsed = parse_float(in.as_string());
    if (!parsed) throw Failure("фильтр filesizeformat: не число: " + in.as_string());
    bytes = *parsed;
  } else if (in.is_number()) {
    bytes = as_double(in, "filesizeformat");
  } else {
    throw Failure(std::string("фильтр filesizeformat: не число, а ") + type_name(in));
  }
  bool binary = arg_bool(args, 0, false);
  double base = binary ? 1024 : 1000;
  static const char* const kDecimal[] = {"kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
  static const char* const kBinary[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
  // Exactly 1 is "1 Byte"; other values below the base, negative ones included, are truncated:
  // 999.9 gives "999 Bytes".
  if (bytes == 1) return Value("1 Byte");
  if (bytes < base) {
    return Value(std::to_string(static_cast<std::int64_t>(bytes)) + " Bytes");
  }
  double unit = base;
  const char* prefix = nullptr;
  // Each step tries the next unit, base^(i + 2), and stops at the first one above `bytes`. Past
  // the last prefix the loop ends with YB and a unit of base^9.
  for (int i = 0; i < 8; ++i) {
    unit = std::pow(base, i + 2);
    prefix = binary ? kBinary[i] : kDecimal[i];
    if (bytes < unit) break;
  }
  char buffer[400];
  // `unit / base` is the prefix's own size: 1,500,000 in decimal stops at unit 1e9 with "MB", and
  // 1000 * 1.5e6 / 1e9 gives "1.5 MB".
  std::snprintf(buffer, sizeof buffer, "%.1f %s", base * bytes / unit, prefix);
  return Value(std::string(buffer));
}

}  // namespace zorvik::jinja::builtin
