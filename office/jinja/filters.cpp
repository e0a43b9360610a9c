#include "office/jinja/filters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "office/jinja/operators.h"
#include "office/jinja/tests.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {

// ---- arguments ----

using Args = const Value* const*;

std::string text_of(const Value& v) {
  return to_text(v);
}

std::string arg_text(Args args, int i, std::string_view fallback) {
  const Value* v = args[i];
  return v ? to_text(*v) : std::string(fallback);
}

bool arg_bool(Args args, int i, bool fallback) {
  return args[i] ? truthy(*args[i]) : fallback;
}

std::int64_t arg_int(Args args, int i, std::int64_t fallback, const char* what) {
  const Value* v = args[i];
  if (!v || v->is_none()) return fallback;
  if (v->is_int()) return v->as_int();
  if (v->is_bool()) return v->as_bool() ? 1 : 0;
  throw Failure(std::string("аргумент «") + what + "» должен быть целым числом");
}

// ---- sequences ----

List chars_of(const std::string& s) {
  List out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t from = i;
    unicode::next(s, i);
    out.emplace_back(s.substr(from, i - from));
  }
  return out;
}

// What iterating over a value gives: list items, string characters, object keys; nothing
// for undefined. Other values cannot be iterated.
List items_of(const Value& v, const char* filter) {
  switch (v.type()) {
    case Value::Type::List:
      return v.as_list();
    case Value::Type::Undefined:
      return {};
    case Value::Type::String:
      return chars_of(v.as_string());
    case Value::Type::Object: {
      List out;
      for (const auto& entry : v.as_object().entries()) out.emplace_back(entry.first);
      return out;
    }
    default:
      throw Failure(std::string("фильтр ") + filter + ": " + type_name(v) +
                    " не последовательность");
  }
}

// The value at a dotted path ("адрес.город", "0"), or undefined.
Value at_path(const Value& v, std::string_view path) {
  Value current = v;
  while (true) {
    auto dot = path.find('.');
    std::string_view part = path.substr(0, dot);
    const Value* next = nullptr;
    if (current.is_object()) {
      next = current.as_object().find(part);
    } else if (current.is_list() && !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      std::size_t index = 0;
      std::from_chars(part.data(), part.data() + part.size(), index);
      if (index < current.as_list().size()) next = &current.as_list()[index];
    }
    if (!next) return Value();
    Value copy = *next;
    current = std::move(copy);
    if (dot == std::string_view::npos) return current;
    path.remove_prefix(dot + 1);
  }
}

// The sort key of an item: its attribute if one is named, lowered unless case matters.
Value sort_key(const Value& item, const Value* attribute, bool case_sensitive) {
  Value key = attribute ? at_path(item, to_text(*attribute)) : item;
  if (!case_sensitive && key.is_string()) key = Value(unicode::to_lower(key.as_string()));
  return key;
}

int order(const Value& a, const Value& b) {
  auto r = compare(a, b);
  if (!r) {
    throw Failure(std::string("нельзя упорядочить: ") + type_name(a) + " и " + type_name(b));
  }
  return *r;
}

// ---- numbers from text ----

std::string_view strip_spaces(std::string_view s) {
  std::size_t from = 0;
  while (from < s.size()) {
    std::size_t i = from;
    if (!unicode::is_space(unicode::next(s, i))) break;
    from = i;
  }
  s.remove_prefix(from);
  auto bounds = unicode::boundaries(s);
  std::size_t to = s.size();
  for (std::size_t k = bounds.size() - 1; k > 0; --k) {
    std::size_t i = bounds[k - 1];
    if (!unicode::is_space(unicode::next(s, i))) break;
    to = bounds[k - 1];
  }
  return s.substr(0, to);
}

// Digits with single "_" between them, as numbers are written in code; the digits are
// appended to `out`. Returns the length taken.
std::size_t take_digits(std::string_view s, std::string& out, int base = 10) {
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

std::optional<std::int64_t> parse_int(std::string_view text, int base) {
  std::string_view s = strip_spaces(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.size() > 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    if ((p == 'x' && base == 16) || (p == 'o' && base == 8) || (p == 'b' && base == 2)) {
      s.remove_prefix(2);
      if (!s.empty() && s[0] == '_') s.remove_prefix(1);
    }
  }
  std::string digits;
  if (negative) digits.push_back('-');
  std::size_t taken = take_digits(s, digits, base);
  if (taken == 0 || taken != s.size()) return std::nullopt;
  std::int64_t value = 0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (result.ec != std::errc()) throw Failure("слишком большое целое число: " + std::string(text));
  return value;
}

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
  std::size_t whole = take_digits(s.substr(i), clean);
  i += whole;
  std::size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    clean.push_back('.');
    ++i;
    fraction = take_digits(s.substr(i), clean);
    i += fraction;
  }
  if (whole == 0 && fraction == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    clean.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean.push_back(s[i++]);
    std::size_t exponent = take_digits(s.substr(i), clean);
    if (exponent == 0) return std::nullopt;
    i += exponent;
  }
  if (i != s.size()) return std::nullopt;
  return std::strtod(clean.c_str(), nullptr);
}

std::int64_t float_to_int(double d) {
  if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
    throw Failure("число слишком велико для целого");
  }
  return static_cast<std::int64_t>(d);
}

// round(x, digits) with halves to even on the exact binary value.
double round_float(double x, std::int64_t digits) {
  if (!std::isfinite(x) || digits > 323) return x;
  if (digits < -308) return std::copysign(0.0, x);
  char buffer[512];
  if (digits >= 0) {
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(digits), x);
    return std::strtod(buffer, nullptr);
  }
  // To a multiple of 10^-digits: keep (decimal exponent + 1 + digits) significant digits.
  std::snprintf(buffer, sizeof buffer, "%.17e", x);
  int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  int significant = exponent + 1 + static_cast<int>(digits);
  if (significant > 0) {
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, x);
    return std::strtod(buffer, nullptr);
  }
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
  std::int64_t q = x / unit, r = x % unit;
  if (r < 0) {
    r += unit;
    --q;
  }
  if (r * 2 > unit || (r * 2 == unit && (q & 1))) ++q;
  std::int64_t result = 0;
  if (__builtin_mul_overflow(q, unit, &result))
    throw Failure("целое число вне допустимого диапазона");
  return result;
}

// ---- the filters ----

Value f_default(const Value& in, Args args, const Limits&) {
  bool use_default = in.is_undefined() || (arg_bool(args, 1, false) && !truthy(in));
  if (!use_default) return in;
  return args[0] ? *args[0] : Value("");
}

Value f_upper(const Value& in, Args, const Limits&) {
  return Value(unicode::to_upper(text_of(in)));
}
Value f_lower(const Value& in, Args, const Limits&) {
  return Value(unicode::to_lower(text_of(in)));
}

// The first character in upper case, the rest in lower case.
std::string capitalized(std::string_view s) {
  if (s.empty()) return {};
  std::size_t i = 0;
  unicode::next(s, i);
  return unicode::to_upper(s.substr(0, i)) + unicode::to_lower(s.substr(i));
}

Value f_capitalize(const Value& in, Args, const Limits&) {
  return Value(capitalized(text_of(in)));
}

// Every word capitalized; words are separated by white space, "-", "(", "{", "[", "<".
Value f_title(const Value& in, Args, const Limits&) {
  std::string s = text_of(in);
  std::string out;
  std::size_t word = std::string::npos;
  auto flush = [&](std::size_t end) {
    if (word != std::string::npos) out += capitalized(std::string_view(s).substr(word, end - word));
    word = std::string::npos;
  };
  for (std::size_t i = 0; i < s.size();) {
    std::size_t from = i;
    char32_t c = unicode::next(s, i);
    bool separator =
        unicode::is_space(c) || c == U'-' || c == U'(' || c == U'{' || c == U'[' || c == U'<';
    if (separator) {
      flush(from);
      out.append(s, from, i - from);
    } else if (word == std::string::npos) {
      word = from;
    }
  }
  flush(s.size());
  return Value(std::move(out));
}

Value f_trim(const Value& in, Args args, const Limits&) {
  std::string s = text_of(in);
  if (!args[0] || args[0]->is_none()) return Value(std::string(strip_spaces(s)));
  std::string chars = to_text(*args[0]);
  auto strip = [&](char32_t c) {
    for (std::size_t i = 0; i < chars.size();) {
      if (unicode::next(chars, i) == c) return true;
    }
    return false;
  };
  auto bounds = unicode::boundaries(s);
  std::size_t n = bounds.size() - 1, from = 0, to = n;
  auto at = [&](std::size_t k) {
    std::size_t i = bounds[k];
    return unicode::next(s, i);
  };
  while (from < to && strip(at(from))) ++from;
  while (to > from && strip(at(to - 1))) --to;
  return Value(s.substr(bounds[from], bounds[to] - bounds[from]));
}

Value f_replace(const Value& in, Args args, const Limits& limits) {
  std::string s = text_of(in);
  std::string old = to_text(*args[0]);
  std::string replacement = to_text(*args[1]);
  std::int64_t count = args[2] ? arg_int(args, 2, -1, "count") : -1;
  std::string out;
  std::int64_t done = 0;
  auto allowed = [&] { return count < 0 || done < count; };
  if (old.empty()) {
    auto bounds = unicode::boundaries(s);
    for (std::size_t k = 0; k < bounds.size(); ++k) {
      if (allowed()) {
        out += replacement;
        ++done;
      }
      if (k + 1 < bounds.size()) out.append(s, bounds[k], bounds[k + 1] - bounds[k]);
      check_size(out.size(), limits);
    }
    return Value(std::move(out));
  }
  std::size_t at = 0;
  while (allowed()) {
    std::size_t found = s.find(old, at);
    if (found == std::string::npos) break;
    out.append(s, at, found - at);
    out += replacement;
    check_size(out.size(), limits);
    at = found + old.size();
    ++done;
  }
  out.append(s, at);
  check_size(out.size(), limits);
  return Value(std::move(out));
}

Value f_length(const Value& in, Args, const Limits&) {
  switch (in.type()) {
    case Value::Type::Undefined:
      return Value(0);
    case Value::Type::String:
      return Value(static_cast<std::int64_t>(unicode::length(in.as_string())));
    case Value::Type::List:
      return Value(static_cast<std::int64_t>(in.as_list().size()));
    case Value::Type::Object:
      return Value(static_cast<std::int64_t>(in.as_object().size()));
    default:
      throw Failure(std::string("у значения нет длины: ") + type_name(in));
  }
}

Value f_join(const Value& in, Args args, const Limits& limits) {
  std::string separator = arg_text(args, 0, "");
  std::string out;
  bool first = true;
  for (const Value& item : items_of(in, "join")) {
    if (!first) out += separator;
    first = false;
    append_text(out, args[1] ? at_path(item, to_text(*args[1])) : item);
    check_size(out.size(), limits);
  }
  return Value(std::move(out));
}

Value f_first(const Value& in, Args, const Limits&) {
  if (in.is_list()) return in.as_list().empty() ? Value() : in.as_list().front();
  List items = items_of(in, "first");
  return items.empty() ? Value() : items.front();
}

Value f_last(const Value& in, Args, const Limits&) {
  if (in.is_list()) return in.as_list().empty() ? Value() : in.as_list().back();
  List items = items_of(in, "last");
  return items.empty() ? Value() : items.back();
}

Value f_int(const Value& in, Args args, const Limits&) {
  Value fallback = args[0] ? *args[0] : Value(0);
  std::int64_t base = arg_int(args, 1, 10, "base");
  if (base < 2 || base > 36) throw Failure("основание системы счисления должно быть от 2 до 36");
  switch (in.type()) {
    case Value::Type::Undefined:
      throw Failure("фильтр int: значение не определено");
    case Value::Type::Bool:
      return Value(in.as_bool() ? 1 : 0);
    case Value::Type::Int:
      return in;
    case Value::Type::Float:
      if (!std::isfinite(in.as_float())) return fallback;
      return Value(float_to_int(in.as_float()));
    case Value::Type::String: {
      if (auto v = parse_int(in.as_string(), static_cast<int>(base))) return Value(*v);
      auto d = parse_float(in.as_string());
      if (!d || !std::isfinite(*d)) return fallback;
      return Value(float_to_int(*d));
    }
    default:
      return fallback;
  }
}

Value f_float(const Value& in, Args args, const Limits&) {
  Value fallback = args[0] ? *args[0] : Value(0.0);
  switch (in.type()) {
    case Value::Type::Undefined:
      throw Failure("фильтр float: значение не определено");
    case Value::Type::Bool:
      return Value(in.as_bool() ? 1.0 : 0.0);
    case Value::Type::Int:
      return Value(static_cast<double>(in.as_int()));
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

Value f_round(const Value& in, Args args, const Limits&) {
  if (in.is_undefined()) throw Failure("фильтр round: значение не определено");
  if (!in.is_number()) throw Failure(std::string("фильтр round: не число, а ") + type_name(in));
  std::int64_t precision = arg_int(args, 0, 0, "precision");
  std::string method = arg_text(args, 1, "common");
  if (method == "common") {
    if (!in.is_float()) {
      std::int64_t x = in.is_bool() ? in.as_bool() : in.as_int();
      return Value(round_int(x, precision));
    }
    return Value(round_float(in.as_float(), precision));
  }
  if (method != "ceil" && method != "floor") {
    throw Failure("фильтр round: способ округления должен быть common, ceil или floor, а не " +
                  method);
  }
  double x = in.is_float() ? in.as_float()
                           : static_cast<double>(in.is_bool() ? in.as_bool() : in.as_int());
  double scale = std::pow(10.0, static_cast<double>(precision));
  double scaled = x * scale;
  double rounded = method == "ceil" ? std::ceil(scaled) : std::floor(scaled);
  return Value(rounded / scale);
}

Value f_string(const Value& in, Args, const Limits&) {
  return Value(to_text(in));
}

Value f_truncate(const Value& in, Args args, const Limits&) {
  std::string s = text_of(in);
  std::int64_t length = arg_int(args, 0, 255, "length");
  bool killwords = arg_bool(args, 1, false);
  std::string end = arg_text(args, 2, "...");
  std::int64_t leeway = arg_int(args, 3, 5, "leeway");
  auto end_length = static_cast<std::int64_t>(unicode::length(end));
  if (length < end_length) {
    throw Failure("фильтр truncate: длина " + std::to_string(length) + " меньше длины окончания " +
                  std::to_string(end_length));
  }
  if (leeway < 0) throw Failure("фильтр truncate: leeway не может быть отрицательным");
  auto bounds = unicode::boundaries(s);
  auto n = static_cast<std::int64_t>(bounds.size()) - 1;
  if (n <= length + leeway) return Value(std::move(s));
  std::string head = s.substr(0, bounds[static_cast<std::size_t>(length - end_length)]);
  if (!killwords) {
    auto space = head.rfind(' ');
    if (space != std::string::npos) head.resize(space);
  }
  return Value(head + end);
}

Value f_wordcount(const Value& in, Args, const Limits&) {
  std::string s = text_of(in);
  std::int64_t words = 0;
  bool inside = false;
  for (std::size_t i = 0; i < s.size();) {
    bool word = unicode::is_word(unicode::next(s, i));
    if (word && !inside) ++words;
    inside = word;
  }
  return Value(words);
}

Value f_abs(const Value& in, Args, const Limits&) {
  if (in.is_float()) return Value(std::fabs(in.as_float()));
  if (in.is_int() || in.is_bool()) {
    std::int64_t x = in.is_bool() ? in.as_bool() : in.as_int();
    return x < 0 ? negate(Value(x)) : Value(x);
  }
  if (in.is_undefined()) throw Failure("фильтр abs: значение не определено");
  throw Failure(std::string("фильтр abs: не число, а ") + type_name(in));
}

Value f_sort(const Value& in, Args args, const Limits&) {
  bool reverse = arg_bool(args, 0, false);
  bool case_sensitive = arg_bool(args, 1, false);
  List items = items_of(in, "sort");
  std::vector<std::pair<Value, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    keys.emplace_back(sort_key(items[i], args[2], case_sensitive), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    return reverse ? order(b.first, a.first) < 0 : order(a.first, b.first) < 0;
  });
  List out;
  out.reserve(items.size());
  for (const auto& key : keys) out.push_back(items[key.second]);
  return Value(std::move(out));
}

Value f_reverse(const Value& in, Args, const Limits&) {
  if (in.is_string()) {
    const std::string& s = in.as_string();
    auto bounds = unicode::boundaries(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t k = bounds.size() - 1; k > 0; --k) {
      out.append(s, bounds[k - 1], bounds[k] - bounds[k - 1]);
    }
    return Value(std::move(out));
  }
  List items = items_of(in, "reverse");
  std::reverse(items.begin(), items.end());
  return Value(std::move(items));
}

Value f_list(const Value& in, Args, const Limits&) {
  return Value(items_of(in, "list"));
}

Value f_safe(const Value& in, Args, const Limits&) {
  return in;
}

Value f_center(const Value& in, Args args, const Limits& limits) {
  std::string s = text_of(in);
  std::int64_t width = arg_int(args, 0, 80, "width");
  auto n = static_cast<std::int64_t>(unicode::length(s));
  if (width <= n) return Value(std::move(s));
  check_size(static_cast<std::size_t>(width), limits);
  std::int64_t margin = width - n;
  std::int64_t left = margin / 2 + (margin & width & 1);
  return Value(std::string(static_cast<std::size_t>(left), ' ') + s +
               std::string(static_cast<std::size_t>(margin - left), ' '));
}

Value f_sum(const Value& in, Args args, const Limits& limits) {
  Value total = args[1] ? *args[1] : Value(0);
  for (const Value& item : items_of(in, "sum")) {
    total = apply_binary(BinaryOp::Add, total, args[0] ? at_path(item, to_text(*args[0])) : item,
                         limits);
  }
  return total;
}

Value extreme(const Value& in, Args args, bool want_max) {
  bool case_sensitive = arg_bool(args, 0, false);
  List items = items_of(in, want_max ? "max" : "min");
  if (items.empty()) return Value();
  std::size_t best = 0;
  Value best_key = sort_key(items[0], args[1], case_sensitive);
  for (std::size_t i = 1; i < items.size(); ++i) {
    Value key = sort_key(items[i], args[1], case_sensitive);
    int r = order(key, best_key);
    if (want_max ? r > 0 : r < 0) {
      best = i;
      best_key = std::move(key);
    }
  }
  return items[best];
}

Value f_min(const Value& in, Args args, const Limits&) {
  return extreme(in, args, false);
}
Value f_max(const Value& in, Args args, const Limits&) {
  return extreme(in, args, true);
}

Value f_unique(const Value& in, Args args, const Limits&) {
  bool case_sensitive = arg_bool(args, 0, false);
  List out;
  std::vector<Value> seen;
  for (const Value& item : items_of(in, "unique")) {
    Value key = sort_key(item, args[1], case_sensitive);
    if (std::any_of(seen.begin(), seen.end(), [&](const Value& s) { return equals(s, key); }))
      continue;
    seen.push_back(std::move(key));
    out.push_back(item);
  }
  return Value(std::move(out));
}

Value f_map(const Value& in, Args args, const Limits& limits) {
  List out;
  for (const Value& item : items_of(in, "map")) {
    if (args[1]) {
      Value v = at_path(item, to_text(*args[1]));
      out.push_back(v.is_undefined() && args[2] ? *args[2] : v);
    } else if (args[0]) {
      out.push_back(apply_filter(to_text(*args[0]), item, nullptr, 0, limits));
    } else {
      out.push_back(item);
    }
  }
  return Value(std::move(out));
}

// select/reject and their attribute forms: keeps the items whose value passes the test
// (truthiness when no test is named).
Value filter_by_test(const Value& in, const Value* attribute, const Value* test_name,
                     const Value* argument, bool keep_passing, const char* filter) {
  const TestDef* test = nullptr;
  if (test_name) {
    test = find_test(to_text(*test_name));
    if (!test) throw Failure("неизвестная проверка «" + to_text(*test_name) + "»");
    if (test->takes_argument && !argument) {
      throw Failure("проверке «" + to_text(*test_name) + "» нужен аргумент");
    }
  }
  List out;
  for (const Value& item : items_of(in, filter)) {
    Value v = attribute ? at_path(item, to_text(*attribute)) : item;
    bool passes = test ? test->fn(v, test->takes_argument ? argument : nullptr) : truthy(v);
    if (passes == keep_passing) out.push_back(item);
  }
  return Value(std::move(out));
}

Value f_select(const Value& in, Args args, const Limits&) {
  return filter_by_test(in, nullptr, args[0], args[1], true, "select");
}
Value f_reject(const Value& in, Args args, const Limits&) {
  return filter_by_test(in, nullptr, args[0], args[1], false, "reject");
}
Value f_selectattr(const Value& in, Args args, const Limits&) {
  return filter_by_test(in, args[0], args[1], args[2], true, "selectattr");
}
Value f_rejectattr(const Value& in, Args args, const Limits&) {
  return filter_by_test(in, args[0], args[1], args[2], false, "rejectattr");
}

Value f_batch(const Value& in, Args args, const Limits&) {
  std::int64_t size = arg_int(args, 0, 1, "linecount");
  if (size <= 0) throw Failure("фильтр batch: размер группы должен быть положительным");
  List out, current;
  for (const Value& item : items_of(in, "batch")) {
    current.push_back(item);
    if (static_cast<std::int64_t>(current.size()) == size) {
      out.emplace_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) {
    if (args[1]) {
      while (static_cast<std::int64_t>(current.size()) < size) current.push_back(*args[1]);
    }
    out.emplace_back(std::move(current));
  }
  return Value(std::move(out));
}

Value f_items(const Value& in, Args, const Limits&) {
  if (in.is_undefined()) return Value(List{});
  if (!in.is_object()) throw Failure(std::string("фильтр items: не словарь, а ") + type_name(in));
  List out;
  for (const auto& [key, value] : in.as_object().entries())
    out.emplace_back(List{Value(key), value});
  return Value(std::move(out));
}

Value f_attr(const Value& in, Args args, const Limits&) {
  if (!in.is_object()) return Value();
  const Value* v = in.as_object().find(to_text(*args[0]));
  return v ? *v : Value();
}

constexpr FilterDef kFilters[] = {
    {"abs", {}, 0, f_abs},
    {"attr", {"name"}, 1, f_attr},
    {"batch", {"linecount", "fill_with"}, 1, f_batch},
    {"capitalize", {}, 0, f_capitalize},
    {"center", {"width"}, 0, f_center},
    {"count", {}, 0, f_length},
    {"d", {"default_value", "boolean"}, 0, f_default},
    {"default", {"default_value", "boolean"}, 0, f_default},
    {"first", {}, 0, f_first},
    {"float", {"default"}, 0, f_float},
    {"int", {"default", "base"}, 0, f_int},
    {"items", {}, 0, f_items},
    {"join", {"d", "attribute"}, 0, f_join},
    {"last", {}, 0, f_last},
    {"length", {}, 0, f_length},
    {"list", {}, 0, f_list},
    {"lower", {}, 0, f_lower},
    {"map", {"filter", "attribute", "default"}, 0, f_map},
    {"max", {"case_sensitive", "attribute"}, 0, f_max},
    {"min", {"case_sensitive", "attribute"}, 0, f_min},
    {"reject", {"test", "value"}, 0, f_reject},
    {"rejectattr", {"attribute", "test", "value"}, 1, f_rejectattr},
    {"replace", {"old", "new", "count"}, 2, f_replace},
    {"reverse", {}, 0, f_reverse},
    {"round", {"precision", "method"}, 0, f_round},
    {"safe", {}, 0, f_safe},
    {"select", {"test", "value"}, 0, f_select},
    {"selectattr", {"attribute", "test", "value"}, 1, f_selectattr},
    {"sort", {"reverse", "case_sensitive", "attribute"}, 0, f_sort},
    {"string", {}, 0, f_string},
    {"sum", {"attribute", "start"}, 0, f_sum},
    {"title", {}, 0, f_title},
    {"trim", {"chars"}, 0, f_trim},
    {"truncate", {"length", "killwords", "end", "leeway"}, 0, f_truncate},
    {"unique", {"case_sensitive", "attribute"}, 0, f_unique},
    {"upper", {}, 0, f_upper},
    {"wordcount", {}, 0, f_wordcount},
};

}  // namespace

const FilterDef* find_filter(std::string_view name) {
  for (const FilterDef& def : kFilters) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

Value apply_filter(std::string_view name, const Value& input, const Value* const* args,
                   std::size_t count, const Limits& limits) {
  const FilterDef* def = find_filter(name);
  if (!def) throw Failure("неизвестный фильтр «" + std::string(name) + "»");
  auto params = static_cast<std::size_t>(def->param_count());
  if (count > params || count < static_cast<std::size_t>(def->required)) {
    throw Failure("фильтру «" + std::string(name) + "» даны не те аргументы");
  }
  const Value* all[kMaxFilterParams] = {};
  for (std::size_t i = 0; i < count; ++i) all[i] = args[i];
  return def->fn(input, all, limits);
}

}  // namespace zorvik::jinja
