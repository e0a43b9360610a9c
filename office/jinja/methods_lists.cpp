// The methods of lists and objects (Python's list and dict).
#include <algorithm>
#include <numeric>

#include "office/jinja/filter_support.h"
#include "office/jinja/methods.h"
#include "office/jinja/mutation.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {

[[noreturn]] void no_list_method(std::string_view name) {
  throw Failure("у значения типа «список» нет метода «" + std::string(name) + "»");
}

[[noreturn]] void no_object_method(std::string_view name) {
  throw Failure("у словаря нет метода «" + std::string(name) + "»");
}

// A position given as Python's slices take it: from the end when negative, then kept
// within 0..n.
std::size_t clamped(std::int64_t i, std::size_t n) {
  // For example, with n = 5: -2 becomes 3, -9 becomes -4 and is clamped to 0, and 7 is clamped to
  // 5.
  auto size = static_cast<std::int64_t>(n);
  if (i < 0) i += size;
  return static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, size));
}

// Returns list.size() when no equal item lies in [from, to). Callers with a smaller `to` compare
// against `to` instead.
std::size_t find_item(const List& list, const Value& item, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < list.size(); ++i) {
    if (equals(list[i], item)) return i;
  }
  return list.size();
}

[[noreturn]] void not_in_list(const Value& item) {
  throw Failure(short_repr(item) + " нет в списке");
}

std::string key_text(const Value& key) {
  return object_key(key);
}

// What extend() adds: the items of a list (copied first: a list may extend itself), the
// characters of a string, the keys of an object, nothing for undefined.
List items_to_add(const Value& source, Limits& limits) {
  // None, numbers and macros fail here with this method's own message; every other type goes to
  // builtin::items_of.
  if (source.is_none() || source.is_number() || source.is_macro()) {
    throw Failure(std::string("«extend()»: ") + type_name(source) + " не последовательность");
  }
  return builtin::items_of(source, "extend", limits);
}

// `object` without the entry at `key`, which it holds.
Object without(const Object& object, std::string_view key, Limits& limits) {
  // Charges a scan of the whole object. The entries are copied into a new object, in their order,
  // with the one at `key` left out.
  charge_scan(limits, object.size() * kItemBytes);
  Object rest;
  rest.reserve(object.size());
  for (const auto& [name, value] : object.entries()) {
    if (name != key) rest.set(name, value);
  }
  return rest;
}

// The entries update() adds: those of an object, or of a list of [key, value] pairs.
std::vector<std::pair<std::string, Value>> entries_to_add(const Value& source) {
  std::vector<std::pair<std::string, Value>> out;
  // An object gives its entries as they are. A list must hold two-item lists, whose first item
  // becomes the key through key_text: [["a", 1], ["b", 2]] adds a and b.
  if (source.is_object()) return source.as_object().entries();
  if (!source.is_list()) {
    throw Failure(std::string("«update()» ждёт словарь или список пар, а не ") + type_name(source));
  }
  for (const Value& pair : source.as_list()) {
    if (!pair.is_list() || pair.as_list().size() != 2) {
      throw Failure("«update()»: " + short_repr(pair) + " не пара из ключа и значения");
    }
    out.emplace_back(key_text(pair.as_list()[0]), pair.as_list()[1]);
  }
  return out;
}

}  // namespace

bool changes_list(std::string_view name) {
  return name == "append" || name == "extend" || name == "insert" || name == "pop" ||
         name == "remove" || name == "reverse" || name == "sort" || name == "clear";
}

bool changes_object(std::string_view name) {
  return name == "update" || name == "pop" || name == "popitem" || name == "setdefault" ||
         name == "clear";
}

Value list_method(const List& list, std::string_view name, const CallArgs& args, Limits& limits) {
  if (name == "index") {
    BoundArgs a = bind_args(args, name, {"value", "start", "stop"}, 1);
    charge_scan(limits, list.size() * kItemBytes);
    // As Python's index(value, start, stop): for [1, 2, 1].index(1, 1), from = 1 and the match is
    // at 2.
    std::size_t from = clamped(int_arg(a[1], 0, name), list.size());
    std::size_t to = a[2] ? clamped(int_arg(a[2], 0, name), list.size()) : list.size();
    std::size_t at = find_item(list, *a[0], from, to);
    // `at` reaching `to` covers both "not found at all" and "not found before stop".
    if (at >= to) not_in_list(*a[0]);
    return Value(static_cast<std::int64_t>(at));
  }
  if (name == "count") {
    BoundArgs a = bind_args(args, name, {"value"}, 1);
    charge_scan(limits, list.size() * kItemBytes);
    return Value(static_cast<std::int64_t>(
        std::count_if(list.begin(), list.end(), [&](const Value& v) { return equals(v, *a[0]); })));
  }
  if (name == "copy") {
    bind_args(args, name, {}, 0);
    return charged(List(list), limits);
  }
  no_list_method(name);
}

Value change_list(List& list, std::string_view name, const CallArgs& args, Limits& limits) {
  if (name == "append") {
    BoundArgs a = bind_args(args, name, {"object"}, 1);
    // The item is checked and charged before the list changes, so a failure leaves the list as it
    // was.
    check_no_cycle(&list, *a[0], limits);
    charge_items(limits, list.size() + 1, 1);
    list.push_back(*a[0]);
  } else if (name == "extend") {
    BoundArgs a = bind_args(args, name, {"iterable"}, 1);
    List added = items_to_add(*a[0], limits);
    // Every new item passes the check before any is inserted, so a failure adds none of them.
    for (const Value& item : added) check_no_cycle(&list, item, limits);
    charge_items(limits, list.size() + added.size(), 0);
    list.insert(list.end(), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
  } else if (name == "insert") {
    BoundArgs a = bind_args(args, name, {"index", "object"}, 2);
    // Clamped as Python's insert is: insert(-1, x) puts x before the last item, and insert(99, x)
    // appends it.
    std::size_t at = clamped(int_arg(a[0], 0, name), list.size());
    check_no_cycle(&list, *a[1], limits);
    charge_items(limits, list.size() + 1, 1);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), *a[1]);
  } else if (name == "pop") {
    BoundArgs a = bind_args(args, name, {"index"}, 0);
    if (list.empty()) throw Failure("«pop()» из пустого списка");
    // With no index the last item is taken. With n = 3, pop(-4) gives -1 and fails.
    std::int64_t i = int_arg(a[0], -1, name);
    auto n = static_cast<std::int64_t>(list.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) throw Failure("«pop()»: индекс вне списка");
    Value item = std::move(list[static_cast<std::size_t>(i)]);
    list.erase(list.begin() + i);
    return item;
  } else if (name == "remove") {
    BoundArgs a = bind_args(args, name, {"value"}, 1);
    charge_scan(limits, list.size() * kItemBytes);
    // Only the first equal item is removed.
    std::size_t at = find_item(list, *a[0], 0, list.size());
    if (at == list.size()) not_in_list(*a[0]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
  } else if (name == "reverse") {
    bind_args(args, name, {}, 0);
    std::reverse(list.begin(), list.end());
  } else if (name == "sort") {
    // Python's sort: stable, by the values' own order (strings by code point), in reverse
    // keeping equal items in their order. A key function has no form in a template.
    if (!args.positional.empty()) bad_arguments(name);
    // reverse is accepted only by keyword, because positional arguments were rejected just above.
    BoundArgs a = bind_args(args, name, {"reverse"}, 0, true);
    const bool reverse = a[0] && truthy(*a[0]);
    // The order is found on positions, so that a pair of values without an order leaves
    // the list as it was.
    charge_items(limits, list.size());
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return reverse ? builtin::order(list[y], list[x]) < 0 : builtin::order(list[x], list[y]) < 0;
    });
    List sorted;
    sorted.reserve(list.size());
    // Items are moved out in sorted order into a new list, which then replaces the old one.
    for (std::size_t i : order) sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
  } else if (name == "clear") {
    bind_args(args, name, {}, 0);
    list.clear();
  } else {
    no_list_method(name);
  }
  return Value::none();
}

Value object_method(const Object& object, std::string_view name, const CallArgs& args,
                    Limits& limits) {
  if (name == "items" || name == "keys" || name == "values") {
    bind_args(args, name, {}, 0);
    // items charges three per entry, keys and values one per entry.
    charge_items(limits, name == "items" ? 3 * object.size() : object.size());
    List out;
    out.reserve(object.size());
    for (const auto& [key, value] : object.entries()) {
      if (name == "items") {
        // Each pair is a two-item list. key_value turns the stored key text back into a value.
        out.emplace_back(List{key_value(key), value});
      } else if (name == "keys") {
        out.push_back(key_value(key));
      } else {
        out.push_back(value);
      }
    }
    return Value(std::move(out));
  }
  if (name == "get") {
    BoundArgs a = bind_args(args, name, {"key", "default"}, 1);
    if (const Value* found = find_key(object, *a[0])) return *found;
    // A missing key gives the default, or None when none is given; the object is left as it is.
    return a[1] ? *a[1] : Value::none();
  }
  if (name == "copy") {
    bind_args(args, name, {}, 0);
    charge_items(limits, object.size());
    return Value(Object(object));
  }
  no_object_method(name);
}

Value change_object(Object& object, std::string_view name, const CallArgs& args, Limits& limits) {
  if (name == "update") {
    // At most one positional source is accepted. Keyword entries are appended after its entries
    // and set after them, in call order.
    if (args.positional.size() > 1) bad_arguments(name);
    std::vector<std::pair<std::string, Value>> added;
    if (!args.positional.empty()) added = entries_to_add(args.positional[0]);
    for (std::size_t i = 0; i < args.names.size(); ++i) {
      added.emplace_back(std::string(args.names[i]), args.named[i]);
    }
    // All new values are checked before any is set, so a failing value leaves the object
    // unchanged.
    for (const auto& entry : added) check_no_cycle(&object, entry.second, limits);
    charge_items(limits, object.size() + added.size(), added.size());
    for (auto& [key, value] : added) object.set(std::move(key), std::move(value));
    return Value::none();
  }
  if (name == "setdefault") {
    BoundArgs a = bind_args(args, name, {"key", "default"}, 1);
    const std::string key = key_text(*a[0]);
    // A key that is already there returns its value, with no change and no charge.
    if (const Value* found = object.find(key)) return *found;
    Value value = a[1] ? *a[1] : Value::none();
    check_no_cycle(&object, value, limits);
    charge_items(limits, object.size() + 1, 1);
    object.set(key, value);
    return value;
  }
  if (name == "pop") {
    BoundArgs a = bind_args(args, name, {"key", "default"}, 1);
    const Value* found = find_key(object, *a[0]);
    if (!found) {
      // A missing key returns the given default; only without a default is it an error.
      if (a[1]) return *a[1];
      throw Failure("«pop()»: ключа " + short_repr(*a[0]) + " нет в словаре");
    }
    Value value = *found;
    // The object is rebuilt without the key rather than erased in place; `value` was copied out
    // first.
    object = without(object, object_key(*a[0]), limits);
    return value;
  }
  if (name == "popitem") {
    bind_args(args, name, {}, 0);
    if (object.empty()) throw Failure("«popitem()» из пустого словаря");
    // Takes the last entry. `auto` copies the key and value before the object is replaced.
    auto [key, value] = object.entries().back();
    object = without(object, key, limits);
    charge_items(limits, 2);
    return Value(List{key_value(key), std::move(value)});
  }
  if (name == "clear") {
    bind_args(args, name, {}, 0);
    // Replaces the object with a new, empty one.
    object = Object();
    return Value::none();
  }
  no_object_method(name);
}

}  // namespace zorvik::jinja
