// The expression half of the renderer: evaluating expressions against the variables.
#include <algorithm>

#include "office/jinja/filters.h"
#include "office/jinja/format.h"
#include "office/jinja/operators.h"
#include "office/jinja/render_state.h"
#include "office/jinja/tests.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {

// The item of `container` at `key`, or null when there is none.
const Value* item_of(const Value& container, const Value& key, Value& tmp, Limits& limits) {
  // Objects are searched by key of any type through find_key; lists and strings take only int or
  // bool keys, with a bool counting as 0 or 1. Every other container or key type gives null.
  if (container.is_object()) return find_key(container.as_object(), key);
  if (!key.is_int() && !key.is_bool()) return nullptr;
  std::int64_t i = key.is_bool() ? key.as_bool() : key.as_int();
  if (container.is_list()) {
    const List& list = container.as_list();
    auto n = static_cast<std::int64_t>(list.size());
    // Negative indices count from the end: with 3 items, -1 becomes 2, while -4 becomes -1 and
    // fails the range check below.
    if (i < 0) i += n;
    if (i < 0 || i >= n) return nullptr;
    return &list[static_cast<std::size_t>(i)];
  }
  if (container.is_string()) {
    const std::string& s = container.as_string();
    // Strings are indexed by code point, not byte, and both passes are charged as scans. The one
    // character is copied into tmp, so the pointer returned lives only as long as the caller's
    // temporary.
    charge_scan(limits, s.size());
    auto n = static_cast<std::int64_t>(unicode::length(s));
    if (i < 0) i += n;
    if (i < 0 || i >= n) return nullptr;
    std::size_t at = 0;
    for (std::int64_t k = 0; k < i; ++k) unicode::next(s, at);
    charge_scan(limits, at);
    const std::size_t from = at;
    unicode::next(s, at);
    tmp = Value(s.substr(from, at - from));
    return &tmp;
  }
  return nullptr;
}

// An absent bound, undefined or none, becomes nullopt so that slice_indices uses its default; any
// type other than int or bool throws a Failure.
std::optional<std::int64_t> slice_bound(const Value& v) {
  if (v.is_undefined() || v.is_none()) return std::nullopt;
  if (v.is_int()) return v.as_int();
  if (v.is_bool()) return v.as_bool() ? 1 : 0;
  throw Failure("границы среза должны быть целыми числами");
}

// Python slice semantics: the indices of container[start:stop:step].
std::vector<std::size_t> slice_indices(std::int64_t n, std::optional<std::int64_t> start,
                                       std::optional<std::int64_t> stop, std::int64_t step) {
  if (step == 0) throw Failure("шаг среза не может быть нулём");
  // A negative bound is shifted by n once, then clamped to [0, n] for a forward step or to [-1, n
  // - 1] for a backward one; -1 stands before the first item so that a backward walk still reaches
  // index 0.
  auto clamp = [&](std::optional<std::int64_t> v, std::int64_t fallback) {
    if (!v) return fallback;
    std::int64_t x = *v;
    if (x < 0) x += n;
    if (step > 0) return std::clamp<std::int64_t>(x, 0, n);
    return std::clamp<std::int64_t>(x, -1, n - 1);
  };
  // Example: with n = 5, step = -2 and no bounds, from = 4 and to = -1, giving 4, 2, 0; with step
  // 1 and start -10, -10 + 5 = -5 clamps to 0.
  std::int64_t from = clamp(start, step > 0 ? 0 : n - 1);
  std::int64_t to = clamp(stop, step > 0 ? n : -1);
  std::vector<std::size_t> out;
  for (std::int64_t i = from; step > 0 ? i < to : i > to; i += step) {
    out.push_back(static_cast<std::size_t>(i));
  }
  return out;
}

// A group of the groupby filter is a [grouper, items] pair; `.grouper` and `.list` read
// its halves.
const Value* group_part(const List& pair, std::string_view name) {
  if (pair.size() != 2) return nullptr;
  if (name == "grouper") return &pair[0];
  if (name == "list") return &pair[1];
  return nullptr;
}

// Where an expression calls something, a macro may run while the value of an operand is
// held, and the variables it adds may move the variable that value lives in: such an
// operand is copied into its temporary first.
inline const Value& hold(const Value& value, Value& tmp, bool detach) {
  // Without a call in the expression nothing can move the value, so it is returned as is.
  // Otherwise it is copied into a local and then moved, which keeps the assignment correct even
  // when value is part of tmp.
  if (!detach || &value == &tmp) return value;
  Value copy = value;
  tmp = std::move(copy);
  return tmp;
}

// Keeps a value found inside a temporary: copies it into `tmp` when `container` is `own`.
const Value& keep(const Value* found, const Value& container, const Value& own, Value& tmp) {
  // A missing entry gives the shared undefined value. When the container or the entry is the
  // caller's temporary `own`, the result would die with it, so it is copied into tmp; otherwise
  // the reference is returned directly.
  if (!found) return kUndefinedValue;
  if (&container == &own || found == &own) {
    Value copy = *found;
    tmp = std::move(copy);
    return tmp;
  }
  return *found;
}

}  // namespace

// The value of `e` as a value of its own.
Value Renderer::evaluate(const Expr& e) {
  Value tmp;
  const Value& result = eval(e, tmp);
  if (&result == &tmp) return tmp;
  return result;
}

// Each case returns either storage that outlives the call (a literal in the tree, a variable,
// kUndefinedValue) or tmp after filling it, so the caller must keep tmp alive while it uses the
// result. Operands get local temporaries so that one cannot overwrite another.
const Value& Renderer::eval_inner(const Expr& e, Value& tmp) {
  switch (e.kind) {
    case ExprKind::Literal:
      return e.value;
    case ExprKind::Name:
      return lookup(e.name, tmp);
    case ExprKind::List: {
      charge_items(limits_, e.kids.size());
      List items;
      items.reserve(e.kids.size());
      for (const auto& kid : e.kids) {
        Value t;
        items.push_back(eval(*kid, t));
      }
      tmp = Value(std::move(items));
      return tmp;
    }
    case ExprKind::Dict: {
      charge_items(limits_, e.kids.size() / 2);
      Object object;
      for (std::size_t i = 0; i + 1 < e.kids.size(); i += 2) {
        Value tk, tv;
        // The key is held because a macro called while evaluating the value could otherwise move
        // the variable the key lives in.
        const Value& key = hold(eval(*e.kids[i], tk), tk, e.calls);
        object.set(object_key(key), eval(*e.kids[i + 1], tv));
      }
      tmp = Value(std::move(object));
      return tmp;
    }
    case ExprKind::Attr: {
      const Expr& target = *e.kids[0];
      // `loop.x` is answered from the loop state when the variable named loop carries one;
      // otherwise loop is looked up like any other name.
      if (target.kind == ExprKind::Name && target.name == "loop") {
        const Var* var = find_var("loop");
        if (var && var->loop) {
          tmp = loop_attribute(*var->loop, e.name);
          return tmp;
        }
      }
      Value t;
      const Value& object = eval(target, t);
      const Value* found = nullptr;
      // Objects answer by key, lists only to grouper and list, and macros with a helper's
      // attribute or, for a plain macro, only name; any other value gives undefined.
      if (object.is_object()) {
        found = object.as_object().find(e.name);
      } else if (object.is_list()) {
        found = group_part(object.as_list(), e.name);
      } else if (object.is_macro()) {
        const auto* helper = dynamic_cast<const Helper*>(&object.as_macro());
        tmp = helper ? helper->attribute(e.name)
                     : (e.name == "name" ? Value(object.as_macro().name) : Value());
        return tmp;
      }
      return keep(found, object, t, tmp);
    }
    case ExprKind::Item: {
      Value t, tk, ti;
      // The container is held because the key may call a macro. item_of builds a string's
      // character in ti, so `own` is ti in that case and t otherwise, and keep copies out of
      // whichever temporary holds the result.
      const Value& container = hold(eval(*e.kids[0], t), t, e.calls);
      const Value& key = eval(*e.kids[1], tk);
      const Value* found = item_of(container, key, ti, limits_);
      return keep(found, container, found == &ti ? ti : t, tmp);
    }
    case ExprKind::Slice:
      return eval_slice(e, tmp);
    case ExprKind::Negate: {
      Value t;
      tmp = negate(eval(*e.kids[0], t));
      return tmp;
    }
    case ExprKind::Plus: {
      Value t;
      tmp = unary_plus(eval(*e.kids[0], t));
      return tmp;
    }
    case ExprKind::Not: {
      Value t;
      tmp = Value(!truthy(eval(*e.kids[0], t)));
      return tmp;
    }
    case ExprKind::Binary: {
      Value ta, tb;
      const Value& a = hold(eval(*e.kids[0], ta), ta, e.calls);
      const Value& b = eval(*e.kids[1], tb);
      // With a string on the left, % means percent formatting; the flag tells percent_format
      // whether the right side was written as a parenthesized tuple.
      if (e.op == BinaryOp::Mod && a.is_string()) {
        const Expr& right = *e.kids[1];
        tmp =
            percent_format(a.as_string(), b, right.kind == ExprKind::List && right.tuple, limits_);
      } else {
        tmp = apply_binary(e.op, a, b, limits_);
      }
      return tmp;
    }
    case ExprKind::Concat: {
      std::string text;
      for (const auto& kid : e.kids) {
        Value t;
        append_charged_text(text, eval(*kid, t), limits_);
      }
      tmp = Value(std::move(text));
      return tmp;
    }
    case ExprKind::And: {
      // And and Or return the deciding operand itself, not a bool: `0 and x` gives 0, and `'' or
      // 'd'` gives 'd'. Sharing tmp works because the left value is tested before the right one
      // may overwrite it.
      const Value& a = eval(*e.kids[0], tmp);
      if (!truthy(a)) return a;
      return eval(*e.kids[1], tmp);
    }
    case ExprKind::Or: {
      const Value& a = eval(*e.kids[0], tmp);
      if (truthy(a)) return a;
      return eval(*e.kids[1], tmp);
    }
    case ExprKind::Compare: {
      // `a < b < c` runs as a < b and b < c, with b evaluated once. The two temporaries alternate
      // through side, so the previous right operand survives as the left one; the first false
      // comparison stops the rest from being evaluated.
      Value temps[2];
      int side = 0;
      const Value* left = &hold(eval(*e.kids[0], temps[side]), temps[side], e.calls);
      bool result = true;
      for (std::size_t i = 0; i < e.compare_ops.size(); ++i) {
        side ^= 1;
        const Value& right = hold(eval(*e.kids[i + 1], temps[side]), temps[side], e.calls);
        if (!apply_compare(e.compare_ops[i], *left, right)) {
          result = false;
          break;
        }
        left = &right;
      }
      tmp = Value(result);
      return tmp;
    }
    case ExprKind::Cond: {
      Value t;
      if (truthy(eval(*e.kids[0], t))) return eval(*e.kids[1], tmp);
      return e.kids[2] ? eval(*e.kids[2], tmp) : kUndefinedValue;
    }
    case ExprKind::Filter: {
      Value t;
      const Value& input = hold(eval(*e.kids[0], t), t, e.calls);
      // The kids after the input already sit in the filter's parameter slots, as the parser
      // arranged them; an omitted parameter stays a null pointer.
      Value arg_tmp[kMaxFilterParams];
      const Value* args[kMaxFilterParams] = {};
      for (std::size_t i = 1; i < e.kids.size(); ++i) {
        if (e.kids[i]) {
          args[i - 1] = &hold(eval(*e.kids[i], arg_tmp[i - 1]), arg_tmp[i - 1], e.calls);
        }
      }
      Value result = e.filter->fn(input, args, limits_);
      tmp = std::move(result);
      return tmp;
    }
    case ExprKind::Test: {
      Value t, ta;
      const Value& input = hold(eval(*e.kids[0], t), t, e.calls);
      const Value* argument = e.kids.size() > 1 ? &eval(*e.kids[1], ta) : nullptr;
      tmp = Value(e.test->fn(input, argument) != e.negated);
      return tmp;
    }
    case ExprKind::Call:
      return eval_call(e, tmp);
  }
  return kUndefinedValue;
}

const Value& Renderer::eval_slice(const Expr& e, Value& tmp) {
  Value t, t1, t2, t3;
  const Value& container = hold(eval(*e.kids[0], t), t, e.calls);
  auto bound = [&](int k, Value& holder) -> std::optional<std::int64_t> {
    const auto& kid = e.kids[static_cast<std::size_t>(k)];
    return kid ? slice_bound(eval(*kid, holder)) : std::nullopt;
  };
  auto start = bound(1, t1);
  auto stop = bound(2, t2);
  auto step = bound(3, t3).value_or(1);
  if (container.is_list()) {
    const List& list = container.as_list();
    const auto indices = slice_indices(static_cast<std::int64_t>(list.size()), start, stop, step);
    charge_items(limits_, indices.size());
    List out;
    out.reserve(indices.size());
    for (std::size_t i : indices) out.push_back(list[i]);
    tmp = Value(std::move(out));
    return tmp;
  }
  if (container.is_string()) {
    const std::string& s = container.as_string();
    // The boundary table is charged at one size_t per byte plus one. It holds each code point's
    // start and the string's end, so n is the code-point count and index i copies bytes bounds[i]
    // up to bounds[i + 1].
    charge_bytes(limits_, sizeof(std::size_t) * (s.size() + 1));
    auto bounds = unicode::boundaries(s);
    std::string out;
    auto n = static_cast<std::int64_t>(bounds.size()) - 1;
    for (std::size_t i : slice_indices(n, start, stop, step)) {
      out.append(s, bounds[i], bounds[i + 1] - bounds[i]);
    }
    tmp = charged(std::move(out), limits_);
    return tmp;
  }
  return kUndefinedValue;
}

void Renderer::eval_arguments(const Expr& e, CallArgs& args) {
  // parse_call lays the kids out as callee, positional, named, then * and **: `f(1, 2, x=3, *l)`
  // has 5 kids, so positional = 5 - 1 - 1 - 1 = 2.
  const std::size_t named = e.keywords.size();
  const std::size_t spreads = (e.spread_positional ? 1 : 0) + (e.spread_named ? 1 : 0);
  const std::size_t positional = e.kids.size() - 1 - named - spreads;
  charge_items(limits_, e.kids.size() - 1);
  args.positional.reserve(positional);
  // Each argument is evaluated into a value of its own, so none depends on a temporary or a
  // variable that a macro may change.
  for (std::size_t i = 0; i < positional; ++i) args.positional.push_back(evaluate(*e.kids[1 + i]));
  for (std::size_t i = 0; i < named; ++i) {
    args.names.push_back(e.keywords[i]);
    args.named.push_back(evaluate(*e.kids[1 + positional + i]));
  }
  std::size_t next = 1 + positional + named;
  if (e.spread_positional) {
    Value items = evaluate(*e.kids[next++]);
    if (items.is_undefined()) items = Value(List{});
    if (!items.is_list())
      throw Failure(std::string("после «*» нужен список, а не ") + type_name(items));
    charge_items(limits_, items.as_list().size());
    for (const Value& item : items.as_list()) args.positional.push_back(item);
  }
  if (e.spread_named) {
    // The ** object is kept in args.spread, and its entries go after the explicit named arguments;
    // clashes with explicit names are not checked here.
    Value& entries = args.spread;
    entries = evaluate(*e.kids[next]);
    if (entries.is_undefined()) entries = Value(Object{});
    if (!entries.is_object())
      throw Failure(std::string("после «**» нужен словарь, а не ") + type_name(entries));
    charge_items(limits_, entries.as_object().size());
    for (const auto& [name, value] : entries.as_object().entries()) {
      args.names.push_back(name);
      args.named.push_back(value);
    }
  }
}

const Value& Renderer::eval_call(const Expr& e, Value& tmp) {
  const Expr& callee = *e.kids[0];
  CallArgs args;
  eval_arguments(e, args);
  // Once the arguments are evaluated, the callee is tried in this order: a loop call, then a
  // method on an attribute (methods that change their receiver get the unevaluated callee), then a
  // macro or helper, and last a global for a name bound to nothing.
  if (const Value* result = loop_call(callee, args, tmp)) return *result;
  if (callee.kind == ExprKind::Attr) {
    if (changes_in_place(callee.name)) return call_changing(callee, args, tmp);
    Value t;
    const Value& self = eval(*callee.kids[0], t);
    tmp = call_method(self, callee.name, args, limits_);
    return tmp;
  }
  Value t;
  const Value& target = eval(callee, t);
  if (target.is_macro()) {
    if (const auto* helper = dynamic_cast<const Helper*>(&target.as_macro())) {
      tmp = helper->call(args);
      return tmp;
    }
    tmp = call_macro(target, args, nullptr, e.position);
    return tmp;
  }
  if (callee.kind == ExprKind::Name && target.is_undefined()) {
    tmp = call_global(callee.name, args, limits_);
    return tmp;
  }
  if (callee.kind == ExprKind::Name)
    throw Failure("«" + callee.name + "» нельзя вызвать как функцию");
  throw Failure("это выражение нельзя вызвать как функцию");
}

}  // namespace zorvik::jinja
