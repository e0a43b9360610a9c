#include "office/jinja/renderer.h"

#include <algorithm>

#include "office/jinja/calls.h"
#include "office/jinja/filters.h"
#include "office/jinja/operators.h"
#include "office/jinja/tests.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {

const Value kUndefined;

// What `loop` means inside a for block.
struct LoopState {
  const List* items = nullptr;
  std::size_t index0 = 0;
  int depth = 1;
};

// A variable: either a reference to a value that outlives it (an item of the list being
// looped over) or a value of its own, or the loop state.
struct Var {
  std::string_view name;
  const Value* ref = nullptr;
  Value own;
  const LoopState* loop = nullptr;
};

Value loop_attribute(const LoopState& loop, std::string_view name) {
  const List& items = *loop.items;
  auto n = static_cast<std::int64_t>(items.size());
  auto i = static_cast<std::int64_t>(loop.index0);
  if (name == "index") return Value(i + 1);
  if (name == "index0") return Value(i);
  if (name == "revindex") return Value(n - i);
  if (name == "revindex0") return Value(n - i - 1);
  if (name == "first") return Value(i == 0);
  if (name == "last") return Value(i == n - 1);
  if (name == "length") return Value(n);
  if (name == "depth") return Value(std::int64_t{loop.depth});
  if (name == "depth0") return Value(std::int64_t{loop.depth - 1});
  if (name == "previtem") return i > 0 ? items[loop.index0 - 1] : Value();
  if (name == "nextitem") return i + 1 < n ? items[loop.index0 + 1] : Value();
  return Value();
}

Value loop_object(const LoopState& loop) {
  Object object;
  for (std::string_view key :
       {"index", "index0", "revindex", "revindex0", "first", "last", "length", "depth", "depth0"}) {
    object.set(std::string(key), loop_attribute(loop, key));
  }
  return Value(std::move(object));
}

// The item of `container` at `key`, or null when there is none.
const Value* item_of(const Value& container, const Value& key, Value& tmp) {
  if (container.is_object()) {
    return key.is_string() ? container.as_object().find(key.as_string()) : nullptr;
  }
  if (!key.is_int() && !key.is_bool()) return nullptr;
  std::int64_t i = key.is_bool() ? key.as_bool() : key.as_int();
  if (container.is_list()) {
    const List& list = container.as_list();
    auto n = static_cast<std::int64_t>(list.size());
    if (i < 0) i += n;
    if (i < 0 || i >= n) return nullptr;
    return &list[static_cast<std::size_t>(i)];
  }
  if (container.is_string()) {
    const std::string& s = container.as_string();
    auto bounds = unicode::boundaries(s);
    auto n = static_cast<std::int64_t>(bounds.size()) - 1;
    if (i < 0) i += n;
    if (i < 0 || i >= n) return nullptr;
    auto k = static_cast<std::size_t>(i);
    tmp = Value(s.substr(bounds[k], bounds[k + 1] - bounds[k]));
    return &tmp;
  }
  return nullptr;
}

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
  auto clamp = [&](std::optional<std::int64_t> v, std::int64_t fallback) {
    if (!v) return fallback;
    std::int64_t x = *v;
    if (x < 0) x += n;
    if (step > 0) return std::clamp<std::int64_t>(x, 0, n);
    return std::clamp<std::int64_t>(x, -1, n - 1);
  };
  std::int64_t from = clamp(start, step > 0 ? 0 : n - 1);
  std::int64_t to = clamp(stop, step > 0 ? n : -1);
  std::vector<std::size_t> out;
  for (std::int64_t i = from; step > 0 ? i < to : i > to; i += step) {
    out.push_back(static_cast<std::size_t>(i));
  }
  return out;
}

class Renderer {
 public:
  Renderer(std::string& out, const Object& context, const RenderOptions& options)
      : out_(out), context_(context), options_(options), start_(out.size()) {
    limits_.max_bytes = options.max_output_bytes;
    vars_.reserve(16);
  }

  void render(const Body& body) { render_body(body); }

 private:
  // ---- names ----

  const Var* find_var(std::string_view name) const {
    for (std::size_t i = vars_.size(); i-- > 0;) {
      if (vars_[i].name == name) return &vars_[i];
    }
    return nullptr;
  }

  const Value& lookup(std::string_view name, Value& tmp) const {
    if (const Var* var = find_var(name)) {
      if (var->loop) {
        tmp = loop_object(*var->loop);
        return tmp;
      }
      return var->ref ? *var->ref : var->own;
    }
    if (const Value* value = context_.find(name)) return *value;
    return kUndefined;
  }

  // Sets `name` in the innermost scope.
  void assign(std::string_view name, Value value) {
    for (std::size_t i = frame_; i < vars_.size(); ++i) {
      if (vars_[i].name == name) {
        vars_[i].own = std::move(value);
        vars_[i].ref = nullptr;
        vars_[i].loop = nullptr;
        return;
      }
    }
    vars_.push_back(Var{name, nullptr, std::move(value), nullptr});
  }

  // ---- output ----

  void check_output(Position at) {
    if (out_.size() - start_ > options_.max_output_bytes) {
      throw RenderError(
          "результат длиннее допустимых " + std::to_string(options_.max_output_bytes) + " байт",
          at);
    }
  }

  void emit(const Value& value, Position at) {
    if (value.is_undefined()) return;
    std::string_view text;
    if (value.is_string()) {
      text = value.as_string();
    } else {
      buffer_.clear();
      append_text(buffer_, value);
      text = buffer_;
    }
    if (text.size() > options_.max_output_bytes) check_output_size(text.size(), at);
    if (options_.emit_value && !capturing_) {
      options_.emit_value(out_, text);
    } else {
      out_.append(text);
    }
    check_output(at);
  }

  void check_output_size(std::size_t size, Position at) {
    if (size > options_.max_output_bytes) {
      throw RenderError(
          "результат длиннее допустимых " + std::to_string(options_.max_output_bytes) + " байт",
          at);
    }
  }

  // ---- statements ----

  struct Depth {
    Depth(Renderer& r, Position at) : r_(r) {
      if (++r_.depth_ > r_.options_.max_depth) {
        throw RenderError("слишком глубокая вложенность шаблона", at);
      }
    }
    ~Depth() { --r_.depth_; }
    Renderer& r_;
  };

  void render_body(const Body& body) {
    for (const Node& node : body) {
      switch (node.kind) {
        case NodeKind::Text:
          out_.append(node.text);
          check_output(node.position);
          break;
        case NodeKind::Print: {
          Value tmp;
          emit(eval(*node.expr, tmp), node.position);
          break;
        }
        case NodeKind::If:
          render_if(node);
          break;
        case NodeKind::For:
          render_for(node);
          break;
        case NodeKind::Set:
          render_set(node);
          break;
        case NodeKind::SetBlock:
          render_set_block(node);
          break;
      }
    }
  }

  void render_if(const Node& node) {
    Depth depth(*this, node.position);
    for (std::size_t i = 0; i < node.conditions.size(); ++i) {
      Value tmp;
      if (truthy(eval(*node.conditions[i], tmp))) {
        render_body(node.bodies[i]);
        return;
      }
    }
    if (node.bodies.size() > node.conditions.size()) render_body(node.bodies.back());
  }

  // The items a for block runs over: a list as it is, the characters of a string, the
  // keys of an object, nothing for undefined.
  const List& loop_items(const Value& seq, List& storage, Position at) {
    switch (seq.type()) {
      case Value::Type::List:
        return seq.as_list();
      case Value::Type::Undefined:
        return storage;
      case Value::Type::String: {
        const std::string& s = seq.as_string();
        for (std::size_t i = 0; i < s.size();) {
          std::size_t from = i;
          unicode::next(s, i);
          storage.emplace_back(std::string(s, from, i - from));
        }
        return storage;
      }
      case Value::Type::Object:
        for (const auto& entry : seq.as_object().entries()) storage.emplace_back(entry.first);
        return storage;
      default:
        throw RenderError(std::string("нельзя перебрать в цикле: ") + type_name(seq), at);
    }
  }

  void bind(const Node& node, std::size_t first, const Value& item) {
    if (!node.unpack) {
      vars_[first].ref = &item;
      vars_[first].loop = nullptr;
      return;
    }
    if (!item.is_list() || item.as_list().size() != node.targets.size()) {
      throw RenderError("нельзя разложить " + repr(item) + " на " +
                            std::to_string(node.targets.size()) + " переменных",
                        node.position);
    }
    for (std::size_t k = 0; k < node.targets.size(); ++k) {
      vars_[first + k].ref = &item.as_list()[k];
      vars_[first + k].loop = nullptr;
    }
  }

  void count_iteration(Position at) {
    if (++iterations_ > options_.max_loop_iterations) {
      throw RenderError("слишком много повторений циклов (больше " +
                            std::to_string(options_.max_loop_iterations) + ")",
                        at);
    }
  }

  void render_for(const Node& node) {
    Depth depth(*this, node.position);
    Value seq = evaluate(*node.expr);
    List storage;
    const List* items = &loop_items(seq, storage, node.expr->position);

    std::size_t saved_frame = frame_;
    frame_ = vars_.size();
    for (const std::string& target : node.targets)
      vars_.push_back(Var{target, &kUndefined, {}, nullptr});

    List filtered;
    if (node.condition) {
      for (const Value& item : *items) {
        count_iteration(node.position);
        bind(node, frame_, item);
        Value tmp;
        if (truthy(eval(*node.condition, tmp))) filtered.push_back(item);
      }
      items = &filtered;
    }

    LoopState loop;
    loop.items = items;
    for (std::size_t i = frame_; i-- > 0;) {
      if (vars_[i].loop) {
        loop.depth = vars_[i].loop->depth + 1;
        break;
      }
    }
    vars_.push_back(Var{"loop", nullptr, {}, &loop});
    for (std::size_t i = 0; i < items->size(); ++i) {
      count_iteration(node.position);
      loop.index0 = i;
      bind(node, frame_, (*items)[i]);
      render_body(node.bodies[0]);
    }
    vars_.erase(vars_.begin() + static_cast<std::ptrdiff_t>(frame_), vars_.end());
    frame_ = saved_frame;
    if (items->empty() && node.bodies.size() > 1) render_body(node.bodies[1]);
  }

  void render_set(const Node& node) {
    Value value = evaluate(*node.expr);
    if (!node.attribute.empty()) return set_attribute(node, std::move(value));
    if (!node.unpack) return assign(node.targets[0], std::move(value));
    if (!value.is_list() || value.as_list().size() != node.targets.size()) {
      throw RenderError("нельзя разложить " + repr(value) + " на " +
                            std::to_string(node.targets.size()) + " переменных",
                        node.position);
    }
    for (std::size_t k = 0; k < node.targets.size(); ++k) {
      assign(node.targets[k], value.as_list()[k]);
    }
  }

  // {% set ns.attr = value %}: the object is rebuilt with the attribute replaced, in the
  // scope that holds it, so a namespace set before a loop keeps what the loop stores.
  void set_attribute(const Node& node, Value value) {
    const std::string& name = node.targets[0];
    Value tmp;
    const Value& current = lookup(name, tmp);
    if (!current.is_object()) {
      throw RenderError(
          "«" + name + "» не пространство имён, в нём нельзя задать «" + node.attribute + "»",
          node.position);
    }
    Object updated = current.as_object();
    updated.set(node.attribute, std::move(value));
    for (std::size_t i = vars_.size(); i-- > 0;) {
      if (vars_[i].name == name && !vars_[i].loop) {
        vars_[i].own = Value(std::move(updated));
        vars_[i].ref = nullptr;
        return;
      }
    }
    assign(name, Value(std::move(updated)));
  }

  // {% set x %}...{% endset %}: the block's text, captured without the emit hook so that
  // printing x later passes it through the hook once.
  void render_set_block(const Node& node) {
    Depth depth(*this, node.position);
    std::size_t mark = out_.size();
    bool was_capturing = capturing_;
    capturing_ = true;
    render_body(node.bodies[0]);
    capturing_ = was_capturing;
    std::string text = out_.substr(mark);
    out_.resize(mark);
    assign(node.targets[0], Value(std::move(text)));
  }

  // ---- expressions ----

  // The value of `e` as a value of its own.
  Value evaluate(const Expr& e) {
    Value tmp;
    const Value& result = eval(e, tmp);
    if (&result == &tmp) return tmp;
    return result;
  }

  // Returns either `tmp` or a value that lives at least as long as the current statement.
  const Value& eval(const Expr& e, Value& tmp) {
    try {
      return eval_inner(e, tmp);
    } catch (const Failure& failure) {
      throw RenderError(failure.what(), e.position);
    }
  }

  // Keeps a value found inside a temporary: copies it into `tmp` when `container` is `own`.
  static const Value& keep(const Value* found, const Value& container, const Value& own,
                           Value& tmp) {
    if (!found) return kUndefined;
    if (&container == &own || found == &own) {
      Value copy = *found;
      tmp = std::move(copy);
      return tmp;
    }
    return *found;
  }

  const Value& eval_inner(const Expr& e, Value& tmp) {
    switch (e.kind) {
      case ExprKind::Literal:
        return e.value;
      case ExprKind::Name:
        return lookup(e.name, tmp);
      case ExprKind::List: {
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
        Object object;
        for (std::size_t i = 0; i + 1 < e.kids.size(); i += 2) {
          Value tk, tv;
          const Value& key = eval(*e.kids[i], tk);
          if (!key.is_string()) throw Failure("ключ словаря должен быть строкой");
          object.set(key.as_string(), eval(*e.kids[i + 1], tv));
        }
        tmp = Value(std::move(object));
        return tmp;
      }
      case ExprKind::Attr: {
        const Expr& target = *e.kids[0];
        if (target.kind == ExprKind::Name && target.name == "loop") {
          const Var* var = find_var("loop");
          if (var && var->loop) {
            tmp = loop_attribute(*var->loop, e.name);
            return tmp;
          }
        }
        Value t;
        const Value& object = eval(target, t);
        const Value* found = object.is_object() ? object.as_object().find(e.name) : nullptr;
        return keep(found, object, t, tmp);
      }
      case ExprKind::Item: {
        Value t, tk, ti;
        const Value& container = eval(*e.kids[0], t);
        const Value& key = eval(*e.kids[1], tk);
        const Value* found = item_of(container, key, ti);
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
        const Value& a = eval(*e.kids[0], ta);
        const Value& b = eval(*e.kids[1], tb);
        tmp = apply_binary(e.op, a, b, limits_);
        return tmp;
      }
      case ExprKind::Concat: {
        std::string text;
        for (const auto& kid : e.kids) {
          Value t;
          append_text(text, eval(*kid, t));
          check_size(text.size(), limits_);
        }
        tmp = Value(std::move(text));
        return tmp;
      }
      case ExprKind::And: {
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
        Value temps[2];
        int side = 0;
        const Value* left = &eval(*e.kids[0], temps[side]);
        bool result = true;
        for (std::size_t i = 0; i < e.compare_ops.size(); ++i) {
          side ^= 1;
          const Value& right = eval(*e.kids[i + 1], temps[side]);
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
        return e.kids[2] ? eval(*e.kids[2], tmp) : kUndefined;
      }
      case ExprKind::Filter: {
        Value t;
        const Value& input = eval(*e.kids[0], t);
        Value arg_tmp[kMaxFilterParams];
        const Value* args[kMaxFilterParams] = {};
        for (std::size_t i = 1; i < e.kids.size(); ++i) {
          if (e.kids[i]) args[i - 1] = &eval(*e.kids[i], arg_tmp[i - 1]);
        }
        Value result = e.filter->fn(input, args, limits_);
        tmp = std::move(result);
        return tmp;
      }
      case ExprKind::Test: {
        Value t, ta;
        const Value& input = eval(*e.kids[0], t);
        const Value* argument = e.kids.size() > 1 ? &eval(*e.kids[1], ta) : nullptr;
        tmp = Value(e.test->fn(input, argument) != e.negated);
        return tmp;
      }
      case ExprKind::Call:
        return eval_call(e, tmp);
    }
    return kUndefined;
  }

  const Value& eval_slice(const Expr& e, Value& tmp) {
    Value t, t1, t2, t3;
    const Value& container = eval(*e.kids[0], t);
    auto bound = [&](int k, Value& holder) -> std::optional<std::int64_t> {
      const auto& kid = e.kids[static_cast<std::size_t>(k)];
      return kid ? slice_bound(eval(*kid, holder)) : std::nullopt;
    };
    auto start = bound(1, t1);
    auto stop = bound(2, t2);
    auto step = bound(3, t3).value_or(1);
    if (container.is_list()) {
      const List& list = container.as_list();
      List out;
      for (std::size_t i :
           slice_indices(static_cast<std::int64_t>(list.size()), start, stop, step)) {
        out.push_back(list[i]);
      }
      tmp = Value(std::move(out));
      return tmp;
    }
    if (container.is_string()) {
      const std::string& s = container.as_string();
      auto bounds = unicode::boundaries(s);
      std::string out;
      auto n = static_cast<std::int64_t>(bounds.size()) - 1;
      for (std::size_t i : slice_indices(n, start, stop, step)) {
        out.append(s, bounds[i], bounds[i + 1] - bounds[i]);
      }
      tmp = Value(std::move(out));
      return tmp;
    }
    return kUndefined;
  }

  const Value& eval_call(const Expr& e, Value& tmp) {
    const Expr& callee = *e.kids[0];
    CallArgs args;
    std::size_t named = e.keywords.size();
    std::size_t positional = e.kids.size() - 1 - named;
    for (std::size_t i = 0; i < positional; ++i) {
      Value t;
      args.positional.push_back(eval(*e.kids[1 + i], t));
    }
    for (std::size_t i = 0; i < named; ++i) {
      Value t;
      args.names.push_back(e.keywords[i]);
      args.named.push_back(eval(*e.kids[1 + positional + i], t));
    }
    if (callee.kind == ExprKind::Attr) {
      const Expr& target = *callee.kids[0];
      if (target.kind == ExprKind::Name && target.name == "loop" && callee.name == "cycle") {
        const Var* var = find_var("loop");
        if (var && var->loop) {
          if (args.positional.empty()) throw Failure("loop.cycle() без аргументов");
          tmp = args.positional[var->loop->index0 % args.positional.size()];
          return tmp;
        }
      }
      Value t;
      const Value& self = eval(target, t);
      tmp = call_method(self, callee.name, args, limits_);
      return tmp;
    }
    if (callee.kind == ExprKind::Name) {
      Value t;
      if (!lookup(callee.name, t).is_undefined()) {
        throw Failure("«" + callee.name + "» нельзя вызвать как функцию");
      }
      tmp = call_global(callee.name, args, limits_);
      return tmp;
    }
    throw Failure("это выражение нельзя вызвать как функцию");
  }

  std::string& out_;
  const Object& context_;
  const RenderOptions& options_;
  std::size_t start_;
  Limits limits_;
  std::vector<Var> vars_;
  std::size_t frame_ = 0;
  std::string buffer_;
  std::size_t iterations_ = 0;
  int depth_ = 0;
  bool capturing_ = false;
};

}  // namespace

void render_tree(const Template::Tree& tree, std::string& out, const Object& context,
                 const RenderOptions& options) {
  Renderer(out, context, options).render(tree.body);
}

}  // namespace zorvik::jinja
