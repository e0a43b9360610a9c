/*
 * Calls methods on values by their type and global functions by name, throwing Failure for
 * anything unknown. Strings, lists and objects go to their method families. A method that changes
 * a list or object runs on an owned copy here, and only cycler helpers have methods among
 * callables. bind_args places positional, then keyword arguments on a parameter list, and int_arg
 * reads one as an integer. range() checks and charges its item count before it builds. joiner()
 * and cycler() return shared helper objects whose mutable state changes from call to call, though
 * their methods are const.
 */
#include "office/jinja/calls.h"

#include "office/jinja/methods.h"
#include "office/jinja/mutation.h"

namespace zorvik::jinja {

void bad_arguments(std::string_view method) {
  throw Failure("неверные аргументы у «" + std::string(method) + "()»");
}

// The bound slots point into `args`, so `args` must outlive the result. For params (width, first),
// the call (4, first=true) binds both slots. The call (4, width=2) fails because slot 0 is already
// filled, and so does an unknown keyword. The first `required` slots must end up filled.
BoundArgs bind_args(const CallArgs& args, std::string_view method,
                    std::initializer_list<std::string_view> params, std::size_t required,
                    bool keywords) {
  BoundArgs bound;
  if (args.positional.size() > params.size()) bad_arguments(method);
  if (!args.names.empty() && !keywords) bad_arguments(method);
  for (std::size_t i = 0; i < args.positional.size(); ++i) bound.at[i] = &args.positional[i];
  for (std::size_t k = 0; k < args.names.size(); ++k) {
    std::size_t i = 0;
    for (std::string_view param : params) {
      if (param == args.names[k]) break;
      ++i;
    }
    if (i == params.size() || bound.at[i]) bad_arguments(method);
    bound.at[i] = &args.named[k];
  }
  for (std::size_t i = 0; i < required; ++i) {
    if (!bound.at[i]) bad_arguments(method);
  }
  return bound;
}

// A missing or None argument gives the fallback, and a bool reads as 0 or 1. A big integer gets
// its own message instead of the type error.
std::int64_t int_arg(const Value* arg, std::int64_t fallback, std::string_view method) {
  if (!arg || arg->is_none()) return fallback;
  if (arg->is_int()) return arg->as_int();
  if (arg->is_bool()) return arg->as_bool() ? 1 : 0;
  if (arg->is_big_int()) throw Failure("«" + std::string(method) + "()»: слишком большое число");
  throw Failure("«" + std::string(method) + "()» ждёт целое число, а не " + type_name(*arg));
}

namespace {

void expect_count(const CallArgs& args, std::size_t min, std::size_t max, std::string_view name) {
  if (args.positional.size() < min || args.positional.size() > max || !args.names.empty()) {
    bad_arguments(name);
  }
}

Value range(const CallArgs& args, Limits& limits) {
  expect_count(args, 1, 3, "range");
  // Defaults are start 0, stop 0 and step 1. A single argument is the stop.
  std::int64_t bounds[3] = {0, 0, 1};
  for (const Value& v : args.positional) {
    if (v.is_big_int()) throw Failure("range(): слишком большое число");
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
  // The count rounds up: range(10, 0, -3) has span 10 and magnitude 3, so (10+2)/3 = 4 values: 10,
  // 7, 4, 1. The wide type keeps stop - start exact even at the int64 extremes.
  __int128 count = span <= 0 ? 0 : (span + magnitude - 1) / magnitude;
  // Checked before charging or allocating, so range(10**9) fails without touching memory.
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
  // Gives "" on the first call and the separator on every later call. `used` is mutable because
  // call() is const, so every copy of the Value shares one joiner's state.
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
    // Reading current does not advance. If the items shrank below position, it gives none.
    if (attribute == "current") return position < items.size() ? items[position] : Value();
    if (attribute == "items") return all;
    if (attribute == "pos") return Value(static_cast<std::int64_t>(position));
    return Value();
  }
  Value method(std::string_view method, const CallArgs& args) const {
    expect_count(args, 0, 0, method);
    if (method == "next" || method == "__next__") {
      // The template may have changed the items (cycler.items.pop()).
      if (items.empty()) return Value();
      // Wraps to the start when items were removed behind the cursor.
      if (position >= items.size()) position = 0;
      Value current = items[position];
      position = (position + 1) % items.size();
      return current;
    }
    if (method == "reset") {
      position = 0;
      return Value::none();
    }
    // no_method never returns, so no value is needed after it.
    no_method(*this, method);
  }
  // Must stay declared before `items`, which binds to this list in the constructor's initializer.
  Value all;  // the items as one shared list, handed out by .items without a copy
  const List& items;
  mutable std::size_t position = 0;
};

}  // namespace

Value call_method(const Value& self, std::string_view name, const CallArgs& args, Limits& limits) {
  if (self.is_string()) return string_method(self, name, args, limits);
  if (self.is_list() || self.is_object()) {
    // A method that changes its list or object, called where the renderer found no place
    // to keep the change: it changes a copy, and gives what the method gives.
    if (self.is_list() ? changes_list(name) : changes_object(name)) {
      // For example, [1, 2].pop() here gives 2 and leaves the original list as it was.
      Value copy = owned_copy(self, limits);
      return copy.is_list() ? change_list(changeable_list(copy), name, args, limits)
                            : change_object(changeable_object(copy), name, args, limits);
    }
    return self.is_list() ? list_method(self.as_list(), name, args, limits)
                          : object_method(self.as_object(), name, args, limits);
  }
  if (self.is_macro()) {
    // Only a Cycler has methods, so joiners and other callables end in no_method.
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
    // One item is charged per argument, since the cycler keeps its own list of them.
    charge_items(limits, args.positional.size());
    return Value(std::shared_ptr<const Callable>(std::make_shared<Cycler>(args.positional)));
  }
  if (name == "namespace" || name == "dict") {
    // namespace() and dict() take only keyword arguments and charge one item per key.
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
