/*
 * Implements the operations on template values: building integers, turning non-string dictionary
 * keys into marked strings and back, and the insertion-ordered Object with its index built once it
 * grows. It also provides Python-like text and repr forms, truthiness, numeric and structural
 * comparison, and type names for messages. Text output flows from to_text and repr through
 * append_text, append_repr and append_within, which recurse into lists and objects; a size limit
 * lets short_repr and append_text_within stop early. Whenever both sides are numbers, comparison
 * goes through compare_numbers, so bools, int64, big integers and floats compare by exact value.
 */
#include "office/jinja/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "office/jinja/big_integer.h"
#include "office/jinja/failure.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {

// Integers that fit in 64 bits are stored as plain Int, so a BigInt value always lies outside
// int64 range; truthy relies on this.
Value Value::integer(const BigInteger& value) {
  if (auto small = value.to_int64()) return Value(*small);
  Value v;
  v.data_ = std::make_shared<const BigInteger>(value);
  return v;
}

// String keys are used as they are; numbers, bools and None become kValueKeyMark followed by their
// text form, so the integer 5 and the string "5" stay distinct keys. Lists, objects, Undefined and
// macros are rejected with a Failure naming the type.
std::string object_key(const Value& key) {
  if (key.is_string()) return key.as_string();
  if (key.is_list() || key.is_object() || key.is_undefined() || key.is_macro())
    throw Failure(std::string("ключом словаря не может быть ") + type_name(key));
  return kValueKeyMark + to_text(key);
}

const Value* find_key(const Object& object, const Value& key) {
  if (key.is_string()) return object.find(key.as_string());
  // Uses the same mapping as object_key, but a key type that cannot be stored just finds nothing
  // instead of throwing.
  if (key.is_list() || key.is_object() || key.is_undefined() || key.is_macro()) return nullptr;
  return object.find(object_key(key));
}

// Reverses object_key: unmarked keys are strings, and a marked key's text is read back as None, a
// bool, a float or an integer.
Value key_value(std::string_view key) {
  if (key.empty() || key[0] != kValueKeyMark) return Value(key);
  std::string_view text = key.substr(1);
  if (text == "None") return Value::none();
  if (text == "True" || text == "False") return Value(text == "True");
  // Texts from format_float always contain ".", "e" or "n" ("1.5", "1e+16", "inf", "nan"), and
  // integer texts contain none of them, which tells the two apart.
  if (text.find_first_of(".eEn") != std::string_view::npos)
    return Value(std::strtod(std::string(text).c_str(), nullptr));
  if (auto whole = BigInteger::parse(text)) return Value::integer(*whole);
  // Marked text that parses as neither a float nor an integer stays a string, keeping the mark.
  return Value(key);
}

// Bools count as 0 and 1, matching integer_of below.
BigInteger Value::to_big_int() const {
  if (is_big_int()) return as_big_int();
  return BigInteger(is_bool() ? (as_bool() ? 1 : 0) : as_int());
}

// Small objects keep no index and are searched linearly. Once they reach kIndexedFrom entries, an
// open-addressing index is built whose slots hold 1-based positions into entries_, with 0 marking
// an empty slot.
void Object::set(std::string key, Value value) {
  if (index_.empty()) {
    for (auto& entry : entries_) {
      if (entry.first == key) {
        entry.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (entries_.size() >= kIndexedFrom) rebuild_index();
    return;
  }
  // slot_of returns either the slot holding this key or the empty slot where probing stopped,
  // which is where a new key goes.
  const std::size_t slot = slot_of(key);
  if (index_[slot] != 0) {
    entries_[index_[slot] - 1].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  index_[slot] = static_cast<std::uint32_t>(entries_.size());
  // Rebuilding once entries pass half the slots keeps probe chains short and guarantees an empty
  // slot, which slot_of's probe loop needs in order to end.
  if (entries_.size() * 2 > index_.size()) rebuild_index();
}

const Value* Object::find(std::string_view key) const {
  if (!index_.empty()) {
    const std::uint32_t at = index_[slot_of(key)];
    return at == 0 ? nullptr : &entries_[at - 1].second;
  }
  for (const auto& entry : entries_) {
    // Comparing sizes first skips the byte comparison of keys of different length.
    if (entry.first.size() == key.size() && entry.first == key) return &entry.second;
  }
  return nullptr;
}

std::size_t Object::slot_of(std::string_view key) const {
  // The mask assumes index_.size() is a power of two, which rebuild_index ensures; a collision
  // moves to the next slot, wrapping around.
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = std::hash<std::string_view>()(key) & mask;
  while (index_[slot] != 0 && entries_[index_[slot] - 1].first != key) slot = (slot + 1) & mask;
  return slot;
}

void Object::rebuild_index() {
  // At least 64 slots, doubled until they are four times the entries: 40 entries need 160, giving
  // 256 slots. Only index_ changes, so entries_ keeps its insertion order.
  std::size_t slots = 64;
  while (slots < entries_.size() * 4) slots *= 2;
  index_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = std::hash<std::string_view>()(entries_[i].first) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

// Uses positional notation when the decimal exponent is from -4 to 15 and scientific notation
// otherwise.
std::string format_float(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Zero is handled separately so that its sign survives and it prints with ".0".
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form: "-d.ddde±x".
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  auto e = sci.find('e');
  std::string digits;
  // digits takes the mantissa without its point, and exponent the power of ten. For example,
  // 1234.5 gives "1.2345e+03", digits "12345" and exponent 3.
  for (char ch : sci.substr(0, e)) {
    if (ch != '.') digits.push_back(ch);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  int point = exponent + 1;  // digits before the decimal point
  auto count = static_cast<int>(digits.size());

  std::string out;
  if (negative) out.push_back('-');
  // Positional form applies when point is from -3 to 16. For example, 1234.5 has point 4 and
  // prints "1234.5"; 0.0001 has point -3 and prints "0.0001"; 1e15 has point 16 and prints "1", 15
  // zeros and ".0".
  if (point > -4 && point <= 16) {
    if (point <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (point >= count) {
      out += digits;
      out.append(static_cast<std::size_t>(point - count), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(point));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(point));
    }
  } else {
    // The scientific form has at least two exponent digits: 1e16 prints "1e+16" and 1e-05 prints
    // "1e-05".
    out.push_back(digits[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    int shown = point - 1;
    out.push_back(shown < 0 ? '-' : '+');
    if (shown < 0) shown = -shown;
    if (shown < 10) out.push_back('0');
    out += std::to_string(shown);
  }
  return out;
}

namespace {

// Uses single quotes unless the text has a single quote and no double quote; only the chosen quote
// and backslash are escaped with a backslash.
void append_repr_string(std::string& out, std::string_view s) {
  char quote = '\'';
  if (s.find('\'') != std::string_view::npos && s.find('"') == std::string_view::npos) quote = '"';
  out.push_back(quote);
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    char32_t c = unicode::next(s, i);
    if (c == static_cast<char32_t>(quote) || c == U'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // Control characters below 0x20 and from 0x7F to 0x9F, other than \n, \r and \t, become
      // \xNN; all are below 0x100, so two hex digits suffice.
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      // Everything else, including invalid bytes decoded as U+FFFD, is copied as its original
      // bytes.
      out.append(s.substr(start, i - start));
    }
  }
  out.push_back(quote);
}

// The forms below stop, returning false, once `out` has grown beyond `max_size`: the items
// of a list may share their parts, so that a small list prints far longer than it is.
bool append_repr(std::string& out, const Value& value, std::size_t max_size);
bool append_within(std::string& out, const Value& value, std::size_t max_size);

// Items are written in repr form, so strings inside a list are quoted, and the size is checked
// after each item.
bool append_list(std::string& out, const List& list, std::size_t max_size) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    if (!append_repr(out, list[i], max_size) || out.size() > max_size) return false;
  }
  out.push_back(']');
  return true;
}

bool append_object(std::string& out, const Object& object, std::size_t max_size) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, item] : object.entries()) {
    if (!first) out += ", ";
    first = false;
    // This check runs before the key is written, so an oversized key is never copied.
    if (out.size() + key.size() > max_size) return false;
    // Marked keys print their text unquoted, so an integer key 5 shows as 5; plain string keys are
    // quoted.
    if (!key.empty() && key[0] == kValueKeyMark) {
      out.append(key, 1);
    } else {
      append_repr_string(out, key);
    }
    out += ": ";
    if (!append_repr(out, item, max_size) || out.size() > max_size) return false;
  }
  out.push_back('}');
  return true;
}

// Repr differs from text only for Undefined, which prints "Undefined" instead of nothing, and for
// strings, which are quoted and escaped.
bool append_repr(std::string& out, const Value& value, std::size_t max_size) {
  switch (value.type()) {
    case Value::Type::Undefined:
      out += "Undefined";
      return true;
    case Value::Type::String:
      // The room left is computed with min so that it never underflows when out already exceeds
      // max_size. The test uses the raw length, which quoting can only grow.
      if (value.as_string().size() > max_size - std::min(max_size, out.size())) return false;
      append_repr_string(out, value.as_string());
      return out.size() <= max_size;
    default:
      return append_within(out, value, max_size);
  }
}

// Strings and containers are size-checked here; scalars go through append_text unchecked.
bool append_within(std::string& out, const Value& value, std::size_t max_size) {
  switch (value.type()) {
    case Value::Type::String:
      if (value.as_string().size() > max_size - std::min(max_size, out.size())) return false;
      out += value.as_string();
      return true;
    case Value::Type::List:
      return append_list(out, value.as_list(), max_size);
    case Value::Type::Object:
      return append_object(out, value.as_object(), max_size);
    default:
      append_text(out, value);
      return true;
  }
}

}  // namespace

// The final size test is needed because append_within's scalar cases return true without comparing
// the total with max_size.
bool append_text_within(std::string& out, const Value& value, std::size_t max_size) {
  return append_within(out, value, max_size) && out.size() <= max_size;
}

void append_text(std::string& out, const Value& value) {
  switch (value.type()) {
    case Value::Type::Undefined:
      break;
    case Value::Type::None:
      out += "None";
      break;
    case Value::Type::Bool:
      out += value.as_bool() ? "True" : "False";
      break;
    case Value::Type::Int: {
      char buffer[24];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, value.as_int());
      out.append(buffer, result.ptr);
      break;
    }
    case Value::Type::BigInt:
      out += value.as_big_int().to_string();
      break;
    case Value::Type::Float:
      out += format_float(value.as_float());
      break;
    case Value::Type::String:
      out += value.as_string();
      break;
    case Value::Type::List:
      // SIZE_MAX sets no limit, so the results of append_list and append_object carry nothing.
      append_list(out, value.as_list(), SIZE_MAX);
      break;
    case Value::Type::Object:
      append_object(out, value.as_object(), SIZE_MAX);
      break;
    case Value::Type::Macro:
      out += "<Macro '" + value.as_macro().name + "'>";
      break;
  }
}

std::string to_text(const Value& value) {
  // A string is returned directly, without building it through append_text.
  if (value.is_string()) return value.as_string();
  std::string out;
  append_text(out, value);
  return out;
}

std::string repr(const Value& value) {
  std::string out;
  append_repr(out, value, SIZE_MAX);
  return out;
}

// A repr that does not fit is cut to at most max_size bytes and then gets "…", so the result can
// exceed max_size by the ellipsis's bytes.
std::string short_repr(const Value& value, std::size_t max_size) {
  std::string out;
  if (append_repr(out, value, max_size) && out.size() <= max_size) return out;
  // Cut at a character boundary.
  std::size_t end = std::min(out.size(), max_size);
  while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
  out.resize(end);
  return out + "…";
}

// Undefined and None are false; numbers are true when nonzero; strings, lists and objects are true
// when nonempty; macros are always true.
bool truthy(const Value& value) {
  switch (value.type()) {
    case Value::Type::Undefined:
    case Value::Type::None:
      return false;
    case Value::Type::Bool:
      return value.as_bool();
    case Value::Type::Int:
      return value.as_int() != 0;
    case Value::Type::Float:
      return value.as_float() != 0;
    case Value::Type::String:
      return !value.as_string().empty();
    case Value::Type::List:
      return !value.as_list().empty();
    case Value::Type::Object:
      return !value.as_object().empty();
    case Value::Type::Macro:
    case Value::Type::BigInt:  // never zero: zero fits in 64 bits
      return true;
  }
  return false;
}

namespace {

// Bools take part in numeric comparison as 0 and 1, so True equals 1 and 1.0.
std::int64_t integer_of(const Value& v) {
  return v.is_bool() ? (v.as_bool() ? 1 : 0) : v.as_int();
}

// Exact comparison of an integer with a float, as a mathematician would compare them.
std::optional<int> compare_int_float(std::int64_t i, double d) {
  // NaN is unordered with everything, which is reported as an empty result.
  if (std::isnan(d)) return std::nullopt;
  // Doubles at or beyond ±2^63 lie outside int64, so the integer is known to be smaller or larger
  // without a conversion that would overflow.
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  // Otherwise floor(d) fits in int64, and an integer that differs from it decides the order. An
  // equal integer is below d exactly when d has a fraction: 3 against 3.5 gives -1, and -4 against
  // -3.5 also gives -1.
  double floor = std::floor(d);
  auto whole = static_cast<std::int64_t>(floor);
  if (i != whole) return i < whole ? -1 : 1;
  return d > floor ? -1 : 0;
}

// An integer beyond 64 bits against any number.
std::optional<int> compare_big(const Value& a, const Value& b) {
  if (a.is_float() || b.is_float()) {
    // Against a float: the integer's side decides unless the float is as large.
    const Value& big = a.is_float() ? b : a;
    // order is the big integer compared with the float, and it is negated when the float is the
    // left operand.
    double d = (a.is_float() ? a : b).as_float();
    if (std::isnan(d)) return std::nullopt;
    int order;
    if (std::isinf(d)) {
      // No integer reaches infinity: +inf is larger and -inf is smaller.
      order = d > 0 ? -1 : 1;
    } else {
      // The integer is compared exactly with the whole part of d as a big integer; on a tie, a
      // fractional d means the integer is smaller.
      BigInteger whole = BigInteger::of_whole_double(std::floor(d));
      auto c = big.to_big_int() <=> whole;
      order = c < 0 ? -1 : (c > 0 ? 1 : (d > std::floor(d) ? -1 : 0));
    }
    return a.is_float() ? -order : order;
  }
  // With two integers, at least one of them big, both are compared as big integers, with bools
  // widened.
  auto c = a.to_big_int() <=> b.to_big_int();
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::optional<int> compare_numbers(const Value& a, const Value& b) {
  // Any big integer goes to compare_big; otherwise the comparison stays in int64 and double
  // without loss.
  if (a.is_big_int() || b.is_big_int()) return compare_big(a, b);
  if (a.is_float() && b.is_float()) {
    double x = a.as_float(), y = b.as_float();
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // compare_int_float takes the integer first, so its result is negated when the float is on the
  // left.
  if (a.is_float()) {
    auto r = compare_int_float(integer_of(b), a.as_float());
    if (!r) return r;
    return -*r;
  }
  if (b.is_float()) return compare_int_float(integer_of(a), b.as_float());
  std::int64_t x = integer_of(a), y = integer_of(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

// Numbers of any kind are equal by value (True, 1 and 1.0 are equal, and NaN equals nothing);
// other values must share a type.
bool equals(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) {
    auto r = compare_numbers(a, b);
    return r && *r == 0;
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Undefined:
    case Value::Type::None:
      return true;
    case Value::Type::String:
      if (a.as_string().size() != b.as_string().size()) return false;
      // charge_comparison is called only after the cheap size test, with the number of bytes to
      // compare.
      charge_comparison(a.as_string().size());
      return a.as_string() == b.as_string();
    case Value::Type::List: {
      const List& x = a.as_list();
      const List& y = b.as_list();
      // A shared container equals itself without being walked or charged.
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      // Each item is charged kItemBytes, and nested containers are charged again when equals
      // recurses into them.
      charge_comparison(x.size() * kItemBytes);
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!equals(x[i], y[i])) return false;
      }
      return true;
    }
    case Value::Type::Object: {
      const Object& x = a.as_object();
      const Object& y = b.as_object();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      charge_comparison(x.size() * kItemBytes);
      // Since the sizes are equal, finding every key of x in y with an equal value means both have
      // the same keys, whatever their order.
      for (const auto& [key, item] : x.entries()) {
        const Value* other = y.find(key);
        if (!other || !equals(item, *other)) return false;
      }
      return true;
    }
    case Value::Type::Macro:
      // Macros are equal only when they are the same object.
      return &a.as_macro() == &b.as_macro();
    default:
      return false;
  }
}

// Returns -1, 0 or 1, or no result when the values cannot be ordered: mixed non-numeric types,
// NaN, objects, or lists whose first differing items are themselves unorderable.
std::optional<int> compare(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return compare_numbers(a, b);
  if (a.is_string() && b.is_string()) {
    // UTF-8 byte order is code point order.
    charge_comparison(std::min(a.as_string().size(), b.as_string().size()));
    int r = a.as_string().compare(b.as_string());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  if (a.is_list() && b.is_list()) {
    const List& x = a.as_list();
    const List& y = b.as_list();
    std::size_t n = std::min(x.size(), y.size());
    // The common prefix is charged before the walk.
    charge_comparison(n * kItemBytes);
    for (std::size_t i = 0; i < n; ++i) {
      // Equal items are skipped and the first differing pair decides; a list that is a prefix of
      // the other is smaller, so [1, 2] is below [1, 2, 0].
      if (equals(x[i], y[i])) continue;
      return compare(x[i], y[i]);
    }
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
  }
  return std::nullopt;
}

// Gives the type names used in messages such as the one object_key throws; Int and BigInt share
// one name.
const char* type_name(const Value& value) {
  switch (value.type()) {
    case Value::Type::Undefined:
      return "неопределённое значение";
    case Value::Type::None:
      return "None";
    case Value::Type::Bool:
      return "логическое значение";
    case Value::Type::Int:
    case Value::Type::BigInt:
      return "целое число";
    case Value::Type::Float:
      return "дробное число";
    case Value::Type::String:
      return "строка";
    case Value::Type::List:
      return "список";
    case Value::Type::Object:
      return "словарь";
    case Value::Type::Macro:
      return "макрос";
  }
  return "значение";
}

}  // namespace zorvik::jinja
