/*
 * Helpers shared by the built-in filters. The argument readers turn the null-or-value slots of
 * Args into text, truth values or integers, using a fallback when a slot is null. items_of and
 * chars_of turn an input into the List a filter iterates. at_path and sort_key read the value a
 * filter compares, and order turns an unorderable pair into a Failure. Whatever builds a new value
 * charges Limits before or while building it.
 */
#include "office/jinja/filter_support.h"

#include <algorithm>
#include <charconv>

#include "office/jinja/unicode.h"

namespace zorvik::jinja::builtin {

std::string text_of(const Value& v, Limits& limits) {
  return charged_text(v, limits);
}

std::string arg_text(Args args, int i, std::string_view fallback, Limits& limits) {
  const Value* v = args[i];
  return v ? text_of(*v, limits) : std::string(fallback);
}

bool arg_bool(Args args, int i, bool fallback) {
  return args[i] ? truthy(*args[i]) : fallback;
}

// A left-out argument and none both give the fallback, and a bool reads as 1 or 0. Any other type,
// a float included, fails with the parameter named by `what`.
std::int64_t arg_int(Args args, int i, std::int64_t fallback, const char* what) {
  const Value* v = args[i];
  if (!v || v->is_none()) return fallback;
  if (v->is_int()) return v->as_int();
  if (v->is_bool()) return v->as_bool() ? 1 : 0;
  throw Failure(std::string("аргумент «") + what + "» должен быть целым числом");
}

List chars_of(const std::string& s) {
  List out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t from = i;
    // unicode::next moves i past one whole character, so each piece holds one character's bytes,
    // not one byte.
    unicode::next(s, i);
    out.emplace_back(s.substr(from, i - from));
  }
  return out;
}

// What iterating over a value gives: list items, string characters, object keys; nothing
// for undefined. Other values cannot be iterated.
List items_of(const Value& v, const char* filter, Limits& limits) {
  switch (v.type()) {
    case Value::Type::List:
      // The list comes back as a copy charged by its item count. A string is charged by its
      // character count before chars_of splits it.
      charge_items(limits, v.as_list().size());
      return v.as_list();
    case Value::Type::Undefined:
      return {};
    case Value::Type::String:
      charge_items(limits, unicode::length(v.as_string()));
      return chars_of(v.as_string());
    case Value::Type::Object: {
      charge_items(limits, v.as_object().size());
      List out;
      for (const auto& entry : v.as_object().entries()) out.push_back(key_value(entry.first));
      return out;
    }
    default:
      throw Failure(std::string("фильтр ") + filter + ": " + type_name(v) +
                    " не последовательность");
  }
}

std::vector<std::size_t> boundaries_of(std::string_view s, Limits& limits) {
  // One offset per byte plus the end is the most boundaries can return, so this charges that upper
  // bound before the vector exists.
  charge_bytes(limits, sizeof(std::size_t) * (s.size() + 1));
  return unicode::boundaries(s);
}

// The value at a dotted path ("адрес.город", "0"), or undefined.
Value at_path(const Value& v, std::string_view path) {
  Value current = v;
  while (true) {
    auto dot = path.find('.');
    std::string_view part = path.substr(0, dot);
    const Value* next = nullptr;
    // On an object every part, digits included, is a key lookup. On a list only an all-digit part
    // indexes it, so "-1" or "x" gives undefined.
    if (current.is_object()) {
      next = current.as_object().find(part);
    } else if (current.is_list() && !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      std::size_t index = 0;
      std::from_chars(part.data(), part.data() + part.size(), index);
      if (index < current.as_list().size()) next = &current.as_list()[index];
    }
    if (!next) return Value();
    // next points into current, so it is copied out first. Assigning *next to current directly
    // would destroy the value being read.
    Value copy = *next;
    current = std::move(copy);
    if (dot == std::string_view::npos) return current;
    path.remove_prefix(dot + 1);
  }
}

// The sort key of an item: its attribute if one is named, lowered unless case matters.
Value sort_key(const Value& item, const Value* attribute, bool case_sensitive, Limits& limits) {
  Value key = attribute ? at_path(item, text_of(*attribute, limits)) : item;
  // Only string keys are lowered; numbers and other values keep their own order.
  if (!case_sensitive && key.is_string()) key = Value(unicode::to_lower(key.as_string()));
  return key;
}

int order(const Value& a, const Value& b) {
  auto r = compare(a, b);
  // compare gives nothing for a pair with no order, such as a list and a number, and that becomes
  // a Failure naming both types.
  if (!r) {
    throw Failure(std::string("нельзя упорядочить: ") + type_name(a) + " и " + type_name(b));
  }
  return *r;
}

std::string_view strip_spaces(std::string_view s) {
  return unicode::strip(s, nullptr, true, true);
}

}  // namespace zorvik::jinja::builtin
