// Calls that run template code: macros, the body of a call block (`caller`), and
// loop(items) in a recursive for block. Each runs in a scope of its own and gives back
// the text it rendered, marked as markup so that printing it does not escape it again.
#include <algorithm>

#include "office/jinja/render_state.h"

namespace zorvik::jinja {

Value Renderer::define_macro(const MacroDef& def) {
  return Value(
      std::shared_ptr<const Callable>(std::make_shared<MacroValue>(def, closure(), autoescape_)));
}

namespace {

[[noreturn]] void too_many(const MacroDef& def) {
  throw Failure("макрос «" + def.name + "» принимает не больше " +
                std::to_string(def.params.size()) + " аргументов");
}

}  // namespace

Value Renderer::call_macro(Value macro, const CallArgs& args, const Value* caller, Position at) {
  const auto& self = static_cast<const MacroValue&>(macro.as_macro());
  const MacroDef& def = self.def;
  Depth depth(*this, at, true);
  if (!def.takes_varargs && args.positional.size() > def.params.size()) too_many(def);

  std::size_t saved_floor = floor_;
  bool saved_autoescape = autoescape_;
  std::size_t saved_frame = open_scope();
  floor_ = vars_.size();
  for (const auto& [name, value] : self.closure)
    vars_.push_back(Var{name, nullptr, value, nullptr});
  // A macro sees itself, so that it can call itself wherever it was defined; the body of
  // a call block sees the `caller` of the macro around it instead.
  if (def.name != "caller") vars_.push_back(Var{def.name, nullptr, macro, nullptr});

  Object kwargs;
  std::vector<const Value*> given(def.params.size(), nullptr);
  for (std::size_t i = 0; i < args.positional.size() && i < def.params.size(); ++i) {
    given[i] = &args.positional[i];
  }
  for (std::size_t k = 0; k < args.names.size(); ++k) {
    auto slot = std::find(def.params.begin(), def.params.end(), args.names[k]);
    if (slot != def.params.end() && !given[static_cast<std::size_t>(slot - def.params.begin())]) {
      given[static_cast<std::size_t>(slot - def.params.begin())] = &args.named[k];
    } else if (def.takes_kwargs && slot == def.params.end()) {
      kwargs.set(std::string(args.names[k]), args.named[k]);
    } else {
      floor_ = saved_floor;
      close_scope(saved_frame);
      throw Failure("макрос «" + def.name + "» не принимает аргумент «" +
                    std::string(args.names[k]) + "»");
    }
  }
  try {
    for (std::size_t i = 0; i < def.params.size(); ++i) {
      if (given[i]) {
        assign(def.params[i], *given[i]);
      } else if (def.defaults[i]) {
        assign(def.params[i], evaluate(*def.defaults[i]));
      } else {
        assign(def.params[i], Value());
      }
    }
    if (def.takes_varargs) {
      List rest;
      for (std::size_t i = def.params.size(); i < args.positional.size(); ++i) {
        rest.push_back(args.positional[i]);
      }
      assign("varargs", Value(std::move(rest)));
    }
    if (def.takes_kwargs) assign("kwargs", Value(std::move(kwargs)));
    if (caller) assign("caller", *caller);
    autoescape_ = self.autoescape;
    std::string text = capture(def.body, at);
    autoescape_ = saved_autoescape;
    floor_ = saved_floor;
    close_scope(saved_frame);
    return capturing_ ? Value(std::move(text)) : Value::markup(std::move(text));
  } catch (...) {
    autoescape_ = saved_autoescape;
    floor_ = saved_floor;
    close_scope(saved_frame);
    throw;
  }
}

// loop(items), loop.cycle(...) and loop.changed(...) inside a for block; null when the
// call is none of these.
const Value* Renderer::loop_call(const Expr& callee, const CallArgs& args, Value& tmp) {
  bool on_loop = callee.kind == ExprKind::Attr && callee.kids[0]->kind == ExprKind::Name &&
                 callee.kids[0]->name == "loop";
  bool is_loop = callee.kind == ExprKind::Name && callee.name == "loop";
  if (!on_loop && !is_loop) return nullptr;
  const Var* var = find_var("loop");
  if (!var || !var->loop) return nullptr;
  LoopState& loop = *var->loop;
  if (is_loop) {
    if (!loop.recursive) throw Failure("loop() можно вызвать только в цикле с recursive");
    if (args.positional.size() != 1 || !args.names.empty()) {
      throw Failure("loop() принимает один аргумент: что перебрать");
    }
    std::string text;
    {
      std::size_t mark = out_.size();
      render_loop(*loop.recursive, args.positional[0], loop.depth + 1);
      text = take_output(mark, loop.recursive->position);
    }
    tmp = capturing_ ? Value(std::move(text)) : Value::markup(std::move(text));
    return &tmp;
  }
  if (callee.name == "cycle") {
    if (args.positional.empty()) throw Failure("loop.cycle() без аргументов");
    tmp = args.positional[loop.index0 % args.positional.size()];
    return &tmp;
  }
  if (callee.name == "changed") {
    Value current = args.positional.size() == 1 ? args.positional[0] : Value(args.positional);
    bool changed = !loop.changed_from || !equals(*loop.changed_from, current);
    loop.changed_from = std::move(current);
    tmp = Value(changed);
    return &tmp;
  }
  return nullptr;
}

}  // namespace zorvik::jinja
