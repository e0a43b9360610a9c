#include "office/jinja/calls.h"

#include "office/jinja/filters.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {

[[noreturn]] void bad_arguments(std::string_view name) {
  throw Failure("неверные аргументы у «" + std::string(name) + "()»");
}

void expect_count(const CallArgs& args, std::size_t min, std::size_t max, std::string_view name) {
  if (args.positional.size() < min || args.positional.size() > max || !args.names.empty()) {
    bad_arguments(name);
  }
}

// A string method carried out by the filter of the same meaning.
Value through_filter(std::string_view filter, const Value& self, const CallArgs& args,
                     Limits& limits) {
  const Value* pointers[kMaxFilterParams] = {};
  for (std::size_t i = 0; i < args.positional.size() && i < kMaxFilterParams; ++i) {
    pointers[i] = &args.positional[i];
  }
  return apply_filter(filter, self, pointers, args.positional.size(), limits);
}

Value split(const std::string& s, const CallArgs& args, Limits& limits) {
  expect_count(args, 0, 2, "split");
  // The pieces together are no longer than the string; each piece is charged as an item.
  charge_bytes(limits, s.size());
  std::int64_t max_splits = -1;
  if (args.positional.size() > 1) {
    if (!args.positional[1].is_int()) bad_arguments("split");
    max_splits = args.positional[1].as_int();
  }
  List out;
  bool by_space = args.positional.empty() || args.positional[0].is_none();
  if (by_space) {
    std::size_t i = 0;
    while (i < s.size()) {
      std::size_t from = i, j = i;
      while (j < s.size()) {
        std::size_t k = j;
        if (!unicode::is_space(unicode::next(s, k))) break;
        j = k;
      }
      i = from = j;
      if (i >= s.size()) break;
      if (max_splits >= 0 && static_cast<std::int64_t>(out.size()) == max_splits) {
        charge_items(limits, out.size() + 1, 1);
        out.emplace_back(s.substr(i));
        break;
      }
      while (j < s.size()) {
        std::size_t k = j;
        if (unicode::is_space(unicode::next(s, k))) break;
        j = k;
      }
      charge_items(limits, out.size() + 1, 1);
      out.emplace_back(s.substr(from, j - from));
      i = j;
    }
    return Value(std::move(out));
  }
  if (!args.positional[0].is_string() || args.positional[0].as_string().empty())
    bad_arguments("split");
  const std::string& separator = args.positional[0].as_string();
  std::size_t at = 0;
  while (max_splits < 0 || static_cast<std::int64_t>(out.size()) < max_splits) {
    std::size_t found = s.find(separator, at);
    if (found == std::string::npos) break;
    charge_items(limits, out.size() + 1, 1);
    out.emplace_back(s.substr(at, found - at));
    at = found + separator.size();
  }
  charge_items(limits, out.size() + 1, 1);
  out.emplace_back(s.substr(at));
  return Value(std::move(out));
}

Value string_method(const std::string& s, const Value& self, std::string_view name,
                    const CallArgs& args, Limits& limits) {
  if (name == "upper" || name == "lower" || name == "title" || name == "capitalize") {
    expect_count(args, 0, 0, name);
    return through_filter(name, self, args, limits);
  }
  if (name == "strip") {
    expect_count(args, 0, 1, name);
    return through_filter("trim", self, args, limits);
  }
  if (name == "replace") {
    expect_count(args, 2, 3, name);
    return through_filter("replace", self, args, limits);
  }
  if (name == "startswith" || name == "endswith") {
    expect_count(args, 1, 1, name);
    if (!args.positional[0].is_string()) bad_arguments(name);
    const std::string& part = args.positional[0].as_string();
    if (part.size() > s.size()) return Value(false);
    return Value(name == "startswith" ? s.compare(0, part.size(), part) == 0
                                      : s.compare(s.size() - part.size(), part.size(), part) == 0);
  }
  if (name == "split") return split(s, args, limits);
  throw Failure("у строки нет метода «" + std::string(name) + "»");
}

Value object_method(const Object& object, std::string_view name, const CallArgs& args,
                    Limits& limits) {
  if (name == "items" || name == "keys" || name == "values") {
    expect_count(args, 0, 0, name);
    charge_items(limits, name == "items" ? 3 * object.size() : object.size());
    List out;
    out.reserve(object.size());
    for (const auto& [key, value] : object.entries()) {
      if (name == "items") {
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
    expect_count(args, 1, 2, name);
    const Value& key = args.positional[0];
    const Value* found = key.is_string() ? object.find(key.as_string()) : nullptr;
    if (found) return *found;
    return args.positional.size() > 1 ? args.positional[1] : Value::none();
  }
  throw Failure("у словаря нет метода «" + std::string(name) + "»");
}

Value range(const CallArgs& args, Limits& limits) {
  expect_count(args, 1, 3, "range");
  std::int64_t bounds[3] = {0, 0, 1};
  for (const Value& v : args.positional) {
    if (!v.is_int() && !v.is_bool()) throw Failure("range() принимает только целые числа");
  }
  auto get = [&](std::size_t i) {
    const Value& v = args.positional[i];
    return v.is_bool() ? static_cast<std::int64_t>(v.as_bool()) : v.as_int();
  };
  if (args.positional.size() == 1) {
    bounds[1] = get(0);
  } else {
    bounds[0] = get(0);
    bounds[1] = get(1);
    if (args.positional.size() == 3) bounds[2] = get(2);
  }
  std::int64_t start = bounds[0], stop = bounds[1], step = bounds[2];
  if (step == 0) throw Failure("шаг range() не может быть нулём");
  // Counted in wide arithmetic so that extreme bounds do not overflow.
  __int128 span =
      step > 0 ? static_cast<__int128>(stop) - start : static_cast<__int128>(start) - stop;
  __int128 magnitude = step > 0 ? step : -static_cast<__int128>(step);
  __int128 count = span <= 0 ? 0 : (span + magnitude - 1) / magnitude;
  if (count > kMaxRange) {
    throw Failure("range() дал бы больше " + std::to_string(kMaxRange) + " чисел");
  }
  charge_items(limits, static_cast<std::size_t>(count));
  List out;
  out.reserve(static_cast<std::size_t>(count));
  for (__int128 i = 0; i < count; ++i)
    out.emplace_back(static_cast<std::int64_t>(start + i * step));
  return Value(std::move(out));
}

[[noreturn]] void no_method(const Callable& self, std::string_view name) {
  throw Failure("у «" + self.name + "» нет метода «" + std::string(name) + "»");
}

struct Joiner : Helper {
  explicit Joiner(std::string separator) : Helper("joiner"), separator(std::move(separator)) {}
  Value call(const CallArgs& args) const override {
    expect_count(args, 0, 0, name);
    if (!used) {
      used = true;
      return Value("");
    }
    return Value(separator);
  }
  Value attribute(std::string_view) const override { return Value(); }
  std::string separator;
  mutable bool used = false;
};

struct Cycler : Helper {
  explicit Cycler(List list) : Helper("cycler"), all(std::move(list)), items(all.as_list()) {}
  Value call(const CallArgs&) const override { throw Failure("cycler нельзя вызвать как функцию"); }
  Value attribute(std::string_view attribute) const override {
    if (attribute == "current") return items[position];
    if (attribute == "items") return all;
    if (attribute == "pos") return Value(static_cast<std::int64_t>(position));
    return Value();
  }
  Value method(std::string_view method, const CallArgs& args) const {
    expect_count(args, 0, 0, method);
    if (method == "next" || method == "__next__") {
      Value current = items[position];
      position = (position + 1) % items.size();
      return current;
    }
    if (method == "reset") {
      position = 0;
      return Value::none();
    }
    no_method(*this, method);
  }
  Value all;  // the items as one shared list, handed out by .items without a copy
  const List& items;
  mutable std::size_t position = 0;
};

}  // namespace

Value call_method(const Value& self, std::string_view name, const CallArgs& args, Limits& limits) {
  if (self.is_string()) return string_method(self.as_string(), self, name, args, limits);
  if (self.is_object()) return object_method(self.as_object(), name, args, limits);
  if (self.is_macro()) {
    if (const auto* cycler = dynamic_cast<const Cycler*>(&self.as_macro())) {
      return cycler->method(name, args);
    }
    no_method(self.as_macro(), name);
  }
  if (self.is_undefined()) {
    throw Failure("вызов «" + std::string(name) + "()» у неопределённого значения");
  }
  throw Failure(std::string("у значения типа «") + type_name(self) + "» нет метода «" +
                std::string(name) + "»");
}

Value call_global(std::string_view name, const CallArgs& args, Limits& limits) {
  if (name == "range") return range(args, limits);
  if (name == "joiner") {
    expect_count(args, 0, 1, name);
    std::string separator =
        args.positional.empty() ? ", " : charged_text(args.positional[0], limits);
    return Value(std::shared_ptr<const Callable>(std::make_shared<Joiner>(std::move(separator))));
  }
  if (name == "cycler") {
    if (!args.names.empty()) bad_arguments(name);
    if (args.positional.empty()) throw Failure("cycler() нужен хотя бы один элемент");
    charge_items(limits, args.positional.size());
    return Value(std::shared_ptr<const Callable>(std::make_shared<Cycler>(args.positional)));
  }
  if (name == "namespace" || name == "dict") {
    if (!args.positional.empty()) bad_arguments(name);
    charge_items(limits, args.names.size());
    Object object;
    for (std::size_t i = 0; i < args.names.size(); ++i) {
      object.set(std::string(args.names[i]), args.named[i]);
    }
    return Value(std::move(object));
  }
  throw Failure("неизвестная функция «" + std::string(name) + "»");
}

}  // namespace zorvik::jinja
