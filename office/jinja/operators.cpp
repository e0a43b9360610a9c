/*
 * Implements the template language's binary, unary and comparison operators on Value. apply_binary
 * first handles non-numeric operands: string and list concatenation, and repetition by an int or
 * bool. Any other non-numeric pair throws. When either operand is a float, or the operator is "/",
 * the numeric work goes through double helpers. Big integers go through big_binary. Plain 64-bit
 * integers use overflow-checked builtins and redo the operation in BigInteger when they overflow.
 * Every result that allocates is charged to Limits first, before the string, list or integer is
 * built. apply_compare handles == and != and membership itself, and leaves ordering to compare().
 */
#include "office/jinja/operators.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "office/jinja/big_integer.h"

namespace zorvik::jinja {
namespace {

// An undefined operand gets its own message without type names; any other pair names both types.
[[noreturn]] void unsupported(const char* op, const Value& a, const Value& b) {
  if (a.is_undefined() || b.is_undefined()) {
    throw Failure(std::string("операция «") + op + "» с неопределённым значением");
  }
  throw Failure(std::string("операция «") + op + "» невозможна: " + type_name(a) + " и " +
                type_name(b));
}

[[noreturn]] void overflow() {
  throw Failure("целое число больше " + std::to_string(BigInteger::kMaxDigits) + " цифр");
}
[[noreturn]] void division_by_zero() {
  throw Failure("деление на ноль");
}

// Bools count as 0 and 1, so True + 1 is 2. The value must already be an int or a bool.
std::int64_t to_int(const Value& v) {
  return v.is_bool() ? (v.as_bool() ? 1 : 0) : v.as_int();
}
double to_float(const Value& v) {
  if (v.is_float()) return v.as_float();
  if (v.is_big_int()) {
    double d = v.as_big_int().to_double();
    // A big integer whose double is infinite fails here instead of turning into inf.
    if (std::isinf(d)) throw Failure("целое число слишком велико для дробного числа");
    return d;
  }
  return static_cast<double>(to_int(v));
}

// Binary exponentiation with every multiply overflow-checked; nullopt means the result needs more
// than 64 bits. Trace for 3**5 (binary 101): result=3, base=9; then base=81; then result=243.
std::optional<std::int64_t> int_pow(std::int64_t base, std::int64_t exponent) {
  std::int64_t result = 1;
  while (exponent > 0) {
    if (exponent & 1) {
      if (__builtin_mul_overflow(result, base, &result)) return std::nullopt;
    }
    exponent >>= 1;
    // The base is squared only while more exponent bits remain, so a last unused square cannot
    // report a false overflow.
    if (exponent > 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
  return result;
}

// Declared ahead because big_binary hands negative exponents to it.
Value float_pow(double a, double b);

// Integer arithmetic beyond 64 bits; the result is a plain integer again when it fits.
Value big_binary(BinaryOp op, const BigInteger& x, const BigInteger& y, Limits& limits) {
  BigInteger r;
  switch (op) {
    case BinaryOp::Add:
      r = x + y;
      break;
    case BinaryOp::Sub:
      r = x - y;
      break;
    case BinaryOp::Mul:
      // An m-digit times an n-digit number has at least m+n-1 digits. A sum above kMaxDigits+1
      // therefore overflows for sure and is rejected before multiplying.
      if (x.decimal_digits() + y.decimal_digits() > BigInteger::kMaxDigits + 1) overflow();
      r = x * y;
      break;
    case BinaryOp::FloorDiv:
    case BinaryOp::Mod: {
      if (y.is_zero()) throw Failure("деление на ноль");
      BigInteger quotient, remainder;
      BigInteger::floor_divide(x, y, quotient, remainder);
      r = op == BinaryOp::FloorDiv ? quotient : remainder;
      break;
    }
    case BinaryOp::Pow: {
      // A negative exponent gives a float, as in the 64-bit path.
      if (y.negative()) return float_pow(x.to_double(), y.to_double());
      auto exponent = y.to_int64();
      // When the exponent does not fit in 64 bits, only bases 0, 1 and -1 give a result within
      // bounds; -1 alternates by the exponent's parity.
      if (!exponent) {
        // Only 0, 1 and -1 have a power of such an exponent within bounds.
        if (x.is_zero() || x == BigInteger(1)) return Value::integer(x);
        if (x == BigInteger(-1)) return Value(std::int64_t{y.is_odd() ? -1 : 1});
        overflow();
      }
      auto power = BigInteger::power(x, static_cast<std::uint64_t>(*exponent));
      if (!power) overflow();
      r = *power;
      break;
    }
    case BinaryOp::Div:
      break;
  }
  // Each BigInteger result is checked against the digit bound and then charged by its digit count.
  if (!r.within_bounds()) overflow();
  charge_bytes(limits, r.decimal_digits());
  return Value::integer(r);
}

// Floor division built on fmod, rounding toward minus infinity. Trace for -7 // 2: fmod gives -1,
// (-7 - -1)/2 is -3; the signs of b and mod differ, so the result is -4.
Value float_floordiv(double a, double b) {
  if (b == 0) division_by_zero();
  double mod = std::fmod(a, b);
  double div = (a - mod) / b;
  if (mod != 0 && ((b < 0) != (mod < 0))) div -= 1.0;
  // A zero quotient keeps the sign of a/b, so 0.0 // -3.0 gives -0.0.
  if (div == 0) return Value(std::copysign(0.0, a / b));
  // (a - mod) / b should be an integer but may be off by rounding, so it is snapped to the nearest
  // integer.
  double floor = std::floor(div);
  if (div - floor > 0.5) floor += 1.0;
  return Value(floor);
}

// The result takes the sign of b. For -7 % 3, fmod gives -1 and adding 3 gives 2. For 6.0 % -3.0,
// the zero result becomes -0.0.
Value float_mod(double a, double b) {
  if (b == 0) division_by_zero();
  double mod = std::fmod(a, b);
  if (mod != 0) {
    if ((b < 0) != (mod < 0)) mod += b;
  } else {
    mod = std::copysign(0.0, b);
  }
  return Value(mod);
}

Value float_pow(double a, double b) {
  // Zero to a negative power counts as division by zero. A negative base with a fractional
  // exponent fails instead of giving NaN.
  if (a == 0 && b < 0) division_by_zero();
  if (a < 0 && b != std::floor(b)) throw Failure("дробная степень отрицательного числа");
  double r = std::pow(a, b);
  // Only an infinity reached from finite inputs is an overflow; an infinite operand may still give
  // inf.
  if (std::isinf(r) && std::isfinite(a) && std::isfinite(b)) throw Failure("слишком большое число");
  return Value(r);
}

// `a` times `b`, or SIZE_MAX when that does not fit.
std::size_t times_or_max(std::size_t a, std::uint64_t b) {
  if (a != 0 && b > SIZE_MAX / a) return SIZE_MAX;
  return a * static_cast<std::size_t>(b);
}

Value repeat(const Value& item, std::int64_t times, Limits& limits) {
  // A negative count repeats zero times and gives an empty string or list.
  if (times < 0) times = 0;
  auto n = static_cast<std::uint64_t>(times);
  if (item.is_string()) {
    const std::string& s = item.as_string();
    // Charged before anything is reserved or copied.
    charge_bytes(limits, times_or_max(s.size(), n));
    const std::size_t total = s.size() * n;
    std::string out;
    out.reserve(total);
    if (total > 0) out = s;
    // Doubling: a few large copies instead of many small appends.
    while (out.size() < total) out.append(out, 0, std::min(out.size(), total - out.size()));
    return Value(std::move(out));
  }
  // Any item that is not a string is a list here, since both callers check for one or the other.
  const List& list = item.as_list();
  charge_items(limits, times_or_max(list.size(), n));
  List out;
  out.reserve(list.size() * n);
  for (std::uint64_t i = 0; i < n; ++i) out.insert(out.end(), list.begin(), list.end());
  return Value(std::move(out));
}

}  // namespace

// Non-numbers are handled first, then floats and division, then big integers, then 64-bit
// integers.
Value apply_binary(BinaryOp op, const Value& a, const Value& b, Limits& limits) {
  // Indexed by the BinaryOp value, so the entries must stay in the enum's order.
  static const char* const kNames[] = {"+", "-", "*", "/", "//", "%", "**"};
  const char* name = kNames[static_cast<int>(op)];
  if (!a.is_number() || !b.is_number()) {
    if (op == BinaryOp::Add) {
      if (a.is_string() && b.is_string()) {
        charge_bytes(limits, a.as_string().size() + b.as_string().size());
        return Value(a.as_string() + b.as_string());
      }
      if (a.is_list() && b.is_list()) {
        charge_items(limits, a.as_list().size() + b.as_list().size());
        List out = a.as_list();
        out.insert(out.end(), b.as_list().begin(), b.as_list().end());
        return Value(std::move(out));
      }
    }
    // Either operand may be the count: 3 * "ab" and "ab" * 3 both give "ababab".
    if (op == BinaryOp::Mul) {
      if ((a.is_string() || a.is_list()) && (b.is_int() || b.is_bool()))
        return repeat(a, to_int(b), limits);
      if ((b.is_string() || b.is_list()) && (a.is_int() || a.is_bool()))
        return repeat(b, to_int(a), limits);
    }
    unsupported(name, a, b);
  }

  // "/" always gives a float, even for integers: 4 / 2 is 2.0.
  if (a.is_float() || b.is_float() || op == BinaryOp::Div) {
    double x = to_float(a), y = to_float(b);
    switch (op) {
      case BinaryOp::Add:
        return Value(x + y);
      case BinaryOp::Sub:
        return Value(x - y);
      case BinaryOp::Mul:
        return Value(x * y);
      case BinaryOp::Div:
        if (y == 0) division_by_zero();
        return Value(x / y);
      case BinaryOp::FloorDiv:
        return float_floordiv(x, y);
      case BinaryOp::Mod:
        return float_mod(x, y);
      case BinaryOp::Pow:
        return float_pow(x, y);
    }
  }

  // One big operand moves the whole operation to BigInteger; to_big_int widens the other operand.
  if (a.is_big_int() || b.is_big_int())
    return big_binary(op, a.to_big_int(), b.to_big_int(), limits);
  std::int64_t x = to_int(a), y = to_int(b), r = 0;
  // Redoes the operation exactly in BigInteger, for example INT64_MAX + 1.
  auto beyond_64_bits = [&] { return big_binary(op, BigInteger(x), BigInteger(y), limits); };
  switch (op) {
    case BinaryOp::Add:
      if (__builtin_add_overflow(x, y, &r)) return beyond_64_bits();
      return Value(r);
    case BinaryOp::Sub:
      if (__builtin_sub_overflow(x, y, &r)) return beyond_64_bits();
      return Value(r);
    case BinaryOp::Mul:
      if (__builtin_mul_overflow(x, y, &r)) return beyond_64_bits();
      return Value(r);
    case BinaryOp::FloorDiv: {
      if (y == 0) division_by_zero();
      // Division by -1 is plain negation, except for INT64_MIN, whose negation needs more than 64
      // bits.
      if (y == -1) {
        if (x == std::numeric_limits<std::int64_t>::min()) return beyond_64_bits();
        return Value(-x);
      }
      std::int64_t q = x / y;
      // C++ division truncates toward zero, so an inexact quotient with mixed signs is lowered by
      // one: -7 // 2 goes from -3 to -4.
      if (x % y != 0 && ((x < 0) != (y < 0))) --q;
      return Value(q);
    }
    case BinaryOp::Mod: {
      if (y == 0) division_by_zero();
      // Any integer mod -1 is 0; this also keeps INT64_MIN % -1 out of the division.
      if (y == -1) return Value(std::int64_t{0});
      std::int64_t m = x % y;
      // The remainder takes the sign of y: -7 % 3 goes from -1 to 2.
      if (m != 0 && ((m < 0) != (y < 0))) m += y;
      return Value(m);
    }
    case BinaryOp::Pow:
      // A negative exponent gives a float: 2 ** -1 is 0.5.
      if (y < 0) return float_pow(static_cast<double>(x), static_cast<double>(y));
      if (auto power = int_pow(x, y)) return Value(*power);
      return beyond_64_bits();
    case BinaryOp::Div:
      break;
  }
  return Value();
}

// Bools negate to integers, so -True is -1. Negating INT64_MIN moves to BigInteger because the
// result does not fit in 64 bits.
Value negate(const Value& value) {
  if (value.is_float()) return Value(-value.as_float());
  if (value.is_big_int()) return Value::integer(-value.as_big_int());
  if (value.is_int() || value.is_bool()) {
    std::int64_t x = to_int(value);
    if (x == std::numeric_limits<std::int64_t>::min()) return Value::integer(-BigInteger(x));
    return Value(-x);
  }
  if (value.is_undefined()) throw Failure("унарный минус у неопределённого значения");
  throw Failure(std::string("унарный минус невозможен: ") + type_name(value));
}

Value unary_plus(const Value& value) {
  if (value.is_float() || value.is_big_int()) return value;
  // A bool becomes an int, so +True is 1.
  if (value.is_int() || value.is_bool()) return Value(to_int(value));
  if (value.is_undefined()) throw Failure("унарный плюс у неопределённого значения");
  throw Failure(std::string("унарный плюс невозможен: ") + type_name(value));
}

namespace {

// Looks for item in container. An undefined container contains nothing and does not fail.
bool contains(const Value& container, const Value& item) {
  switch (container.type()) {
    case Value::Type::Undefined:
      return false;
    case Value::Type::String:
      if (!item.is_string()) {
        throw Failure(std::string("«in» для строки требует строку, а не ") + type_name(item));
      }
      // The search cost is charged by the string's length before searching.
      charge_comparison(container.as_string().size());
      return container.as_string().find(item.as_string()) != std::string::npos;
    case Value::Type::List:
      // A linear scan with equals(), charged by list length before it starts.
      charge_comparison(container.as_list().size() * kItemBytes);
      for (const Value& v : container.as_list()) {
        if (equals(v, item)) return true;
      }
      return false;
    case Value::Type::Object:
      // For an object, the item is looked up as a key.
      return find_key(container.as_object(), item) != nullptr;
    default:
      throw Failure(std::string("«in» невозможен: ") + type_name(container) +
                    " не содержит элементов");
  }
}

}  // namespace

bool apply_compare(CompareOp op, const Value& a, const Value& b) {
  switch (op) {
    case CompareOp::Eq:
      return equals(a, b);
    case CompareOp::Ne:
      return !equals(a, b);
    case CompareOp::In:
      // The operands of "in" swap: a in b asks whether b contains a.
      return contains(b, a);
    case CompareOp::NotIn:
      return !contains(b, a);
    default:
      break;
  }
  auto order = compare(a, b);
  if (!order) {
    // Indexed by the CompareOp value; only the four ordering operators reach here.
    static const char* const kNames[] = {"==", "!=", "<", "<=", ">", ">="};
    unsupported(kNames[static_cast<int>(op)], a, b);
  }
  switch (op) {
    case CompareOp::Lt:
      return *order < 0;
    case CompareOp::Le:
      return *order <= 0;
    case CompareOp::Gt:
      return *order > 0;
    case CompareOp::Ge:
      return *order >= 0;
    default:
      return false;
  }
}

}  // namespace zorvik::jinja
