/*
 * Sequence filters. Each takes its input through items_of, which gives a copy of a list, a
 * string's characters, an object's keys, or nothing for undefined. Each reads its parameters by
 * slot in the order of its row in the filters.cpp table, and charges Limits for keys, groups and
 * results before building them. Ordering goes through sort_key and order, so unorderable pairs
 * fail the filter. Equality goes through equals or, in unique, a hashed text key. map and the
 * select family look up filters and tests by name at render time.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "office/jinja/filter_support.h"
#include "office/jinja/operators.h"
#include "office/jinja/tests.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja::builtin {

Value f_length(const Value& in, Args, Limits& limits) {
  switch (in.type()) {
    // Undefined has length 0 instead of failing, so a missing variable counts as empty.
    case Value::Type::Undefined:
      return Value(0);
    case Value::Type::String:
      charge_scan(limits, in.as_string().size());  // characters are counted one by one
      return Value(static_cast<std::int64_t>(unicode::length(in.as_string())));
    case Value::Type::List:
      return Value(static_cast<std::int64_t>(in.as_list().size()));
    case Value::Type::Object:
      return Value(static_cast<std::int64_t>(in.as_object().size()));
    default:
      throw Failure(std::string("у значения нет длины: ") + type_name(in));
  }
}

Value f_join(const Value& in, Args args, Limits& limits) {
  std::string separator = arg_text(args, 0, "", limits);
  std::string out;
  GrowingText text(out, limits);
  bool first = true;
  for (const Value& item : items_of(in, "join", limits)) {
    if (!first) text.append(separator);
    first = false;
    // With an attribute, each item's value at that dotted path is printed instead of the item, and
    // undefined where the path is absent.
    text.append_text(args[1] ? at_path(item, text_of(*args[1], limits)) : item);
  }
  return Value(std::move(out));
}

Value f_first(const Value& in, Args, Limits& limits) {
  // A list is read in place, because items_of would copy and charge the whole list just to take
  // one item.
  if (in.is_list()) return in.as_list().empty() ? Value() : in.as_list().front();
  List items = items_of(in, "first", limits);
  return items.empty() ? Value() : items.front();
}

Value f_last(const Value& in, Args, Limits& limits) {
  if (in.is_list()) return in.as_list().empty() ? Value() : in.as_list().back();
  List items = items_of(in, "last", limits);
  return items.empty() ? Value() : items.back();
}

Value f_sort(const Value& in, Args args, Limits& limits) {
  bool reverse = arg_bool(args, 0, false);
  bool case_sensitive = arg_bool(args, 1, false);
  List items = items_of(in, "sort", limits);
  // Several attributes, separated by commas, sort by the first, then the next.
  std::vector<Value> attributes;
  // Example: the attribute "name,age" gives the two attributes "name" and "age". A non-string
  // attribute, such as an integer index, stays a single attribute whose text sort_key reads as a
  // path.
  if (args[2] && args[2]->is_string()) {
    std::string_view all = args[2]->as_string();
    while (true) {
      auto comma = all.find(',');
      attributes.emplace_back(std::string(all.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      all.remove_prefix(comma + 1);
    }
  } else if (args[2]) {
    attributes.push_back(*args[2]);
  }
  charge_items(limits, items.size());  // the keys
  std::vector<std::pair<Value, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // With one attribute or none the key is the plain sort key. With several it is a List of one
    // key per attribute, and order() compares those lists.
    if (attributes.size() <= 1) {
      keys.emplace_back(
          sort_key(items[i], attributes.empty() ? nullptr : &attributes[0], case_sensitive, limits),
          i);
      continue;
    }
    List key;
    for (const Value& attribute : attributes) {
      key.push_back(sort_key(items[i], &attribute, case_sensitive, limits));
    }
    keys.emplace_back(Value(std::move(key)), i);
  }
  // Reverse swaps the operands rather than negating the result. Equal keys then still compare
  // false both ways, so stable_sort keeps their input order in either direction. Each key carries
  // its item's index, so items are copied only once, at the end.
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    return reverse ? order(b.first, a.first) < 0 : order(a.first, b.first) < 0;
  });
  charge_items(limits, items.size());
  List out;
  out.reserve(items.size());
  for (const auto& key : keys) out.push_back(items[key.second]);
  return Value(std::move(out));
}

Value f_reverse(const Value& in, Args, Limits& limits) {
  if (in.is_string()) {
    const std::string& s = in.as_string();
    auto bounds = boundaries_of(s, limits);
    std::string out;
    out.reserve(s.size());
    // bounds holds each character's start plus the end offset, so it has at least one entry and k
    // walks the characters from last to first. Example "аб": bounds [0, 2, 4], so k = 2 appends
    // bytes 2..4, then k = 1 appends bytes 0..2.
    for (std::size_t k = bounds.size() - 1; k > 0; --k) {
      out.append(s, bounds[k - 1], bounds[k] - bounds[k - 1]);
    }
    return charged(std::move(out), limits);
  }
  List items = items_of(in, "reverse", limits);
  std::reverse(items.begin(), items.end());
  return Value(std::move(items));
}

Value f_list(const Value& in, Args, Limits& limits) {
  return Value(items_of(in, "list", limits));
}

Value f_sum(const Value& in, Args args, Limits& limits) {
  // The total starts from `start`, or 0, and each item (or its value at the attribute path) is
  // added with the language's + operator, so that operator's type rules and charges apply.
  Value total = args[1] ? *args[1] : Value(0);
  for (const Value& item : items_of(in, "sum", limits)) {
    total = apply_binary(BinaryOp::Add, total,
                         args[0] ? at_path(item, text_of(*args[0], limits)) : item, limits);
  }
  return total;
}

static Value extreme(const Value& in, Args args, bool want_max, Limits& limits) {
  bool case_sensitive = arg_bool(args, 0, false);
  List items = items_of(in, want_max ? "max" : "min", limits);
  // Empty input gives undefined.
  if (items.empty()) return Value();
  std::size_t best = 0;
  Value best_key = sort_key(items[0], args[1], case_sensitive, limits);
  for (std::size_t i = 1; i < items.size(); ++i) {
    Value key = sort_key(items[i], args[1], case_sensitive, limits);
    int r = order(key, best_key);
    // The comparison is strict, so the first of several equal extremes is kept.
    if (want_max ? r > 0 : r < 0) {
      best = i;
      best_key = std::move(key);
    }
  }
  return items[best];
}

Value f_min(const Value& in, Args args, Limits& limits) {
  return extreme(in, args, false, limits);
}

Value f_max(const Value& in, Args args, Limits& limits) {
  return extreme(in, args, true, limits);
}

namespace {

// A text that two plain values (strings, numbers, none) have in common exactly when they
// are equal, for finding equal values by hash; nothing for values compared otherwise
// (lists, objects, macros) and for NaN, which equals nothing.
std::optional<std::string> equality_key(const Value& v) {
  switch (v.type()) {
    case Value::Type::Undefined:
      return "u";
    case Value::Type::None:
      return "n";
    case Value::Type::String:
      return "s" + v.as_string();
    case Value::Type::Bool:
      // Booleans share the integer prefix, so true and 1 get the same key, as do false and 0.
      return v.as_bool() ? "i1" : "i0";
    case Value::Type::Int:
      return "i" + std::to_string(v.as_int());
    case Value::Type::Float: {
      double d = v.as_float();
      if (std::isnan(d)) return std::nullopt;
      // A whole float equals the integer of the same value.
      if (d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        return "i" + std::to_string(static_cast<std::int64_t>(d));
      }
      return "f" + format_float(d);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

Value f_unique(const Value& in, Args args, Limits& limits) {
  bool case_sensitive = arg_bool(args, 0, false);
  List out;
  std::unordered_set<std::string> seen_plain;
  std::vector<Value> seen_other;
  const List items = items_of(in, "unique", limits);
  charge_items(limits, items.size());  // the keys
  for (const Value& item : items) {
    Value key = sort_key(item, args[1], case_sensitive, limits);
    // Plain keys are found in a hash set. Other keys are compared with equals against every
    // earlier one, so their cost grows with the square of their count.
    if (auto text = equality_key(key)) {
      if (!seen_plain.insert(std::move(*text)).second) continue;
    } else if (!key.is_float()) {
      if (std::any_of(seen_other.begin(), seen_other.end(),
                      [&](const Value& s) { return equals(s, key); }))
        continue;
      seen_other.push_back(std::move(key));
    }
    out.push_back(item);
  }
  return charged(std::move(out), limits);
}

Value f_map(const Value& in, Args args, Limits& limits) {
  const Value* attribute = args[4];
  // The slots are filter, *1 to *3, attribute and default. Exactly one of a filter name and
  // attribute= must be given, and positional arguments count as belonging to a filter.
  if (!args[0] && !attribute) throw Failure("фильтру map нужно имя фильтра или attribute=");
  if (attribute && (args[0] || args[1])) {
    throw Failure("фильтру map нельзя дать и фильтр, и attribute=");
  }
  // None maps to nothing, as a missing list does.
  const List items = in.is_none() ? List{} : items_of(in, "map", limits);
  charge_items(limits, items.size());
  List out;
  out.reserve(items.size());
  for (const Value& item : items) {
    if (attribute) {
      Value v = at_path(item, text_of(*attribute, limits));
      out.push_back(v.is_undefined() && args[5] ? *args[5] : v);
    } else {
      std::size_t count = 0;
      while (count < 3 && args[1 + count]) ++count;
      out.push_back(apply_filter(text_of(*args[0], limits), item, args + 1, count, limits));
    }
  }
  return Value(std::move(out));
}

// select/reject and their attribute forms: keeps the items whose value passes the test
// (truthiness when no test is named).
static Value filter_by_test(const Value& in, const Value* attribute, const Value* test_name,
                            const Value* argument, bool keep_passing, const char* filter,
                            Limits& limits) {
  const TestDef* test = nullptr;
  if (test_name) {
    test = find_test(text_of(*test_name, limits));
    if (!test) throw Failure("неизвестная проверка «" + text_of(*test_name, limits) + "»");
    // A test that takes an argument fails up front when none is given. A test that takes none
    // never receives one, even if one is given.
    if (test->takes_argument && !argument) {
      throw Failure("проверке «" + text_of(*test_name, limits) + "» нужен аргумент");
    }
  }
  List out;
  if (in.is_none()) return Value(std::move(out));  // nothing to choose from, as when missing
  for (const Value& item : items_of(in, filter, limits)) {
    Value v = attribute ? at_path(item, text_of(*attribute, limits)) : item;
    // Without a test, an item is kept by the truthiness of its value, or of its value at the
    // attribute path.
    bool passes = test ? test->fn(v, test->takes_argument ? argument : nullptr) : truthy(v);
    if (passes == keep_passing) out.push_back(item);
  }
  return charged(std::move(out), limits);
}

Value f_select(const Value& in, Args args, Limits& limits) {
  return filter_by_test(in, nullptr, args[0], args[1], true, "select", limits);
}

Value f_reject(const Value& in, Args args, Limits& limits) {
  return filter_by_test(in, nullptr, args[0], args[1], false, "reject", limits);
}

Value f_selectattr(const Value& in, Args args, Limits& limits) {
  return filter_by_test(in, args[0], args[1], args[2], true, "selectattr", limits);
}

Value f_rejectattr(const Value& in, Args args, Limits& limits) {
  return filter_by_test(in, args[0], args[1], args[2], false, "rejectattr", limits);
}

Value f_batch(const Value& in, Args args, Limits& limits) {
  std::int64_t size = arg_int(args, 0, 1, "linecount");
  if (size <= 0) throw Failure("фильтр batch: размер группы должен быть положительным");
  const List items = items_of(in, "batch", limits);
  // The groups and their items, the last one padded when a fill value is given: charged
  // before any is built, so that a huge size with a fill value fails at once.
  const auto per_group = static_cast<std::uint64_t>(size);
  // The division rounds up: 5 items in groups of 2 give 3 groups, the last holding one item.
  const std::uint64_t groups = items.size() / per_group + (items.size() % per_group != 0);
  charge_items(limits, static_cast<std::size_t>(groups));
  if (args[1] && items.size() % per_group != 0) {
    // The padding is charged as per_group items, at least what the last group receives (one fill
    // value in the example). The clamp keeps the cast within size_t.
    charge_items(limits, static_cast<std::size_t>(std::min<std::uint64_t>(per_group, SIZE_MAX)));
  }
  charge_items(limits, items.size(), items.size());
  List out, current;
  for (const Value& item : items) {
    current.push_back(item);
    // When size exceeds the item count no group fills here, and the single partial group is
    // emitted below.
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

Value f_items(const Value& in, Args, Limits& limits) {
  if (in.is_undefined()) return Value(List{});
  if (!in.is_object()) throw Failure(std::string("фильтр items: не словарь, а ") + type_name(in));
  // Each entry becomes a two-item pair plus its place in the result, hence three items per entry.
  charge_items(limits, 3 * in.as_object().size());
  List out;
  for (const auto& [key, value] : in.as_object().entries())
    out.emplace_back(List{Value(key), value});
  return Value(std::move(out));
}

Value f_attr(const Value& in, Args args, Limits& limits) {
  // A non-object input gives undefined instead of failing.
  if (!in.is_object()) return Value();
  const Value* v = in.as_object().find(text_of(*args[0], limits));
  return v ? *v : Value();
}

Value f_slice(const Value& in, Args args, Limits& limits) {
  std::int64_t slices = arg_int(args, 0, 1, "slices");
  if (slices <= 0) throw Failure("фильтр slice: число частей должно быть положительным");
  List seq = items_of(in, "slice", limits);
  auto length = static_cast<std::int64_t>(seq.size());
  // Example: 7 items in 3 slices give per_slice 2 and with_extra 1, so only the first slice takes
  // an extra item.
  std::int64_t per_slice = length / slices, with_extra = length % slices, offset = 0;
  // The slices, their items and the fill values, charged before any is built: a huge
  // number of slices fails at once.
  const auto parts = static_cast<std::uint64_t>(slices);
  charge_items(limits, static_cast<std::size_t>(std::min<std::uint64_t>(parts, SIZE_MAX)));
  // Only the slices without an extra item get a fill value, parts - with_extra of them, each
  // adding one item.
  if (args[1] && !args[1]->is_none()) charge_items(limits, 1, parts - with_extra);
  charge_items(limits, seq.size(), seq.size());
  List out;
  for (std::int64_t k = 0; k < slices; ++k) {
    // offset counts the extra items handed out so far. In the example the slices are [0,3), [3,5)
    // and [5,7), and with a fill value the last two get one appended, so all three have length 3.
    std::int64_t start = offset + k * per_slice;
    if (k < with_extra) ++offset;
    std::int64_t end = offset + (k + 1) * per_slice;
    List part(seq.begin() + start, seq.begin() + end);
    if (args[1] && !args[1]->is_none() && k >= with_extra) part.push_back(*args[1]);
    out.emplace_back(std::move(part));
  }
  return Value(std::move(out));
}

Value f_dictsort(const Value& in, Args args, Limits& limits) {
  bool case_sensitive = arg_bool(args, 0, false);
  std::string by = arg_text(args, 1, "key", limits);
  bool reverse = arg_bool(args, 2, false);
  // by is checked before the input is looked at, so a bad value fails even for undefined input.
  if (by != "key" && by != "value") {
    throw Failure("фильтр dictsort: сортировать можно только по key или value");
  }
  if (in.is_undefined()) return Value(List{});
  if (!in.is_object())
    throw Failure(std::string("фильтр dictsort: не словарь, а ") + type_name(in));
  charge_items(limits, 3 * in.as_object().size());
  std::vector<std::pair<Value, List>> keyed;
  for (const auto& [key, value] : in.as_object().entries()) {
    List pair{Value(key), value};
    // The pair is built first so that its key or value half becomes the sort key. With no
    // attribute, sort_key only lowers strings when case does not matter.
    keyed.emplace_back(sort_key(by == "key" ? pair[0] : pair[1], nullptr, case_sensitive, limits),
                       std::move(pair));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    return reverse ? order(b.first, a.first) < 0 : order(a.first, b.first) < 0;
  });
  List out;
  for (auto& entry : keyed) out.emplace_back(std::move(entry.second));
  return Value(std::move(out));
}

// Groups as [grouper, items] pairs, sorted by the grouper; `group.grouper` and
// `group.list` read the two halves.
Value f_groupby(const Value& in, Args args, Limits& limits) {
  std::string attribute = text_of(*args[0], limits);
  const Value* fallback = args[1];
  bool case_sensitive = arg_bool(args, 2, false);
  auto grouper = [&](const Value& item) {
    Value v = at_path(item, attribute);
    // The fallback replaces only an undefined grouper, not none or an empty value.
    return v.is_undefined() && fallback ? *fallback : v;
  };
  List items = items_of(in, "groupby", limits);
  std::vector<std::pair<Value, std::size_t>> keys;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Value key = grouper(items[i]);
    if (!case_sensitive && key.is_string()) key = Value(unicode::to_lower(key.as_string()));
    keys.emplace_back(std::move(key), i);
  }
  // Sorting puts equal keys next to each other, which the grouping loop below relies on. Because
  // the sort is stable, each group keeps its items in input order.
  std::stable_sort(keys.begin(), keys.end(),
                   [&](const auto& a, const auto& b) { return order(a.first, b.first) < 0; });
  // The groups hold every item once; each group adds a pair and its place in the result.
  charge_items(limits, items.size(), 4 * items.size());
  List out;
  for (std::size_t i = 0; i < keys.size();) {
    List group;
    std::size_t j = i;
    // A run of equal keys forms one group, and j ends at the first key of the next group.
    for (; j < keys.size() && equals(keys[j].first, keys[i].first); ++j) {
      group.push_back(items[keys[j].second]);
    }
    // Without case sensitivity the keys were lowered, so the shown grouper is recomputed from the
    // group's first item. Items "Б" and "б" then group together under "Б" when "Б" comes first in
    // the input.
    Value shown = case_sensitive ? keys[i].first : grouper(group.front());
    out.emplace_back(List{std::move(shown), Value(std::move(group))});
    i = j;
  }
  return Value(std::move(out));
}

}  // namespace zorvik::jinja::builtin
