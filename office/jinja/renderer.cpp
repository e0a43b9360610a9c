/*
 * Walks a parsed template's nodes and writes their text into the caller's output string, keeping
 * every variable on the vars_ stack that open_scope and close_scope bound. render_body sends each
 * node to a statement function. Those functions evaluate expressions, bind loop items by pointer
 * into the stack, and capture a body's text by rendering it into out_ and cutting it back off. A
 * break or continue travels outward in jump_, which stops every enclosing body until render_loop
 * takes it. Depth guards bound nesting, and the output, item and iteration limits throw
 * RenderError at the node's position.
 */
#include "office/jinja/renderer.h"

#include <algorithm>
#include <utility>

#include "office/jinja/filters.h"
#include "office/jinja/render_state.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {}  // namespace

// Only the nine listed attributes become entries; previtem and nextitem, which loop_attribute also
// answers, are left out of the object. closure() uses this object too, so a macro that closes over
// `loop` keeps the values of the pass in which it was defined.
Value loop_object(const LoopState& loop) {
  Object object;
  for (std::string_view key :
       {"index", "index0", "revindex", "revindex0", "first", "last", "length", "depth", "depth0"}) {
    object.set(std::string(key), loop_attribute(loop, key));
  }
  return Value(std::move(object));
}

// Reads the list the loop runs over (the filtered one when the for block has a condition), so
// loop.items must be set. With 3 items and index0 1: index 2, revindex 2, revindex0 1, first and
// last false, previtem items[0], nextitem items[2]. An unknown name gives an undefined value, and
// so do previtem on the first pass and nextitem on the last.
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

Renderer::Renderer(std::string& out, const Object& context, const RenderOptions& options)
    : out_(out),
      context_(context),
      options_(options),
      start_(out.size()),
      stack_base_(stack_position()) {
  limits_.max_value_bytes = std::min(options.max_value_bytes, options.max_output_bytes);
  limits_.max_created_bytes = options.max_created_bytes;
  limits_.max_created_items = options.max_created_items;
  limits_.hook_escapes = options.emit_value != nullptr && options.emit_escapes_markup;
  vars_.reserve(16);
}

// ---- names and scopes ----

// Sets `name` in the innermost scope.
void Renderer::assign(std::string_view name, Value value) {
  // Only the innermost scope (from frame_) is searched, so a name set in an outer scope is
  // shadowed, not replaced: a set of x inside a loop pass makes a new variable that the end of the
  // pass erases, and the outer x is unchanged. Clearing ref and loop turns a loop target of the
  // same frame into a plain value of its own.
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

const Var* Renderer::find_top_var(std::string_view name) const {
  for (std::size_t i = top_end_; i-- > 0;) {
    if (vars_[i].name == name) return &vars_[i];
  }
  return nullptr;
}

std::size_t Renderer::open_scope() {
  // top_end_ is taken only when the outermost scope opens, and it fixes which variables count as
  // top-level until every scope has closed again.
  if (scopes_++ == 0) top_end_ = vars_.size();
  std::size_t saved = frame_;
  frame_ = vars_.size();
  return saved;
}

void Renderer::close_scope(std::size_t saved_frame) {
  // Drops every variable pushed since the matching open_scope, set ones included; scopes must
  // close in the reverse order of opening, since only frame_ and the saved value mark where they
  // begin.
  vars_.erase(vars_.begin() + static_cast<std::ptrdiff_t>(frame_), vars_.end());
  frame_ = saved_frame;
  --scopes_;
}

std::vector<std::pair<std::string_view, Value>> Renderer::closure() const {
  std::vector<std::pair<std::string_view, Value>> out;
  // Inside a macro the closure starts at the macro's own frames. Outside one, it starts at the
  // first scope's variables, or is empty when no scope is open, since a macro sees top-level
  // variables through find_top_var anyway. Each value is copied now, so the macro does not depend
  // on a list or a pass that ends.
  std::size_t from = floor_ > 0 ? floor_ : (scopes_ > 0 ? top_end_ : vars_.size());
  for (std::size_t i = from; i < vars_.size(); ++i) {
    const Var& var = vars_[i];
    out.emplace_back(var.name, var.loop ? loop_object(*var.loop) : (var.ref ? *var.ref : var.own));
  }
  return out;
}

// ---- output ----

void Renderer::check_output_size(std::size_t size, Position at) {
  // check_output passes SIZE_MAX, so from there this always throws once the output has grown past
  // the limit; emit passes a text's own size, so a text that is too long is rejected before it is
  // appended.
  if (size > options_.max_output_bytes) {
    throw RenderError(
        "результат длиннее допустимых " + std::to_string(options_.max_output_bytes) + " байт", at);
  }
}

// What does not pass the emit hook: markup, captured text, plain rendering (escaped
// inside {% autoescape %}).
void Renderer::emit_other(const Value& value, Position at) {
  if (value.is_undefined()) return;
  const std::string_view text = printed_text(value, at);
  if (text.size() > options_.max_output_bytes) check_output_size(text.size(), at);
  // Markup, captured text, and plain rendering without autoescape are appended as they are. When a
  // hook exists, every other value goes through it. Only when there is no hook and autoescape is
  // on does the renderer escape the text itself.
  if (value.is_markup() || capturing_ || (!options_.emit_value && !autoescape_)) {
    out_.append(text);
  } else if (options_.emit_value) {
    options_.emit_value(out_, text);
  } else {
    out_ += html_escape(text);
  }
  check_output(at);
}

std::string Renderer::capture(const Body& body, Position at) {
  // Captures by writing into out_ itself, so the output limit checks inside the body also count
  // captured text; take_output then cuts that text off at `mark`.
  std::size_t mark = out_.size();
  render_body(body);
  return take_output(mark, at);
}

// The text rendered since `mark`, taken out of the output and charged as a new value.
std::string Renderer::take_output(std::size_t mark, Position at) {
  std::string text = out_.substr(mark);
  out_.resize(mark);
  checked([&text](Limits& limits) { charge_bytes(limits, text.size()); }, at);
  return text;
}

// ---- statements ----

__attribute__((noinline)) const char* stack_position() {
  // Depth subtracts this address from stack_base_, which assumes a stack that grows towards lower
  // addresses: the deeper the call, the larger the difference.
  return static_cast<const char*>(__builtin_frame_address(0));
}

void Renderer::Depth::too_deep(Position at) {
  throw RenderError("слишком глубокая вложенность шаблона", at);
}

void Renderer::render_body(const Body& body) {
  for (const Node& node : body) {
    // Once a break or continue has set jump_, the rest of this body and of every body around it is
    // skipped until render_loop takes the jump.
    if (jump_ != LoopJump::None) return;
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
      case NodeKind::Macro:
        assign(node.macro->name, define_macro(*node.macro));
        break;
      case NodeKind::CallBlock:
        render_call_block(node);
        break;
      case NodeKind::With:
        render_with(node);
        break;
      case NodeKind::FilterBlock:
        render_filter_block(node);
        break;
      case NodeKind::Block:
        render_block(node);
        break;
      case NodeKind::AutoEscape:
        render_autoescape(node);
        break;
      case NodeKind::Break:
        jump_ = LoopJump::Break;
        break;
      case NodeKind::Continue:
        jump_ = LoopJump::Continue;
        break;
      case NodeKind::Do:
        evaluate(*node.expr);
        break;
    }
  }
}

void Renderer::render_if(const Node& node) {
  Depth depth(*this, node.position);
  // conditions holds the if and elif tests, and bodies holds one body for each of them plus the
  // else body when there is one. For example, if/elif/else gives 2 conditions and 3 bodies, so the
  // size check after the loop runs the last body.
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
const List& Renderer::loop_items(const Value& seq, List& storage, Position at) {
  // A list is returned as it is, not copied, so the loop's items point into `seq`. Strings and
  // objects are built in `storage`, charged for their item count first. A string splits by code
  // point, so "añb" gives three items. Any other type, such as a number, throws.
  switch (seq.type()) {
    case Value::Type::List:
      return seq.as_list();
    case Value::Type::Undefined:
      return storage;
    case Value::Type::String: {
      const std::string& s = seq.as_string();
      charge_items_at(unicode::length(s), at);
      for (std::size_t i = 0; i < s.size();) {
        std::size_t from = i;
        unicode::next(s, i);
        storage.emplace_back(std::string(s, from, i - from));
      }
      return storage;
    }
    case Value::Type::Object:
      charge_items_at(seq.as_object().size(), at);
      for (const auto& entry : seq.as_object().entries()) storage.push_back(key_value(entry.first));
      return storage;
    default:
      throw RenderError(std::string("нельзя перебрать в цикле: ") + type_name(seq), at);
  }
}

// Targets are bound by pointer, not copied, so the item must live for the whole pass. With
// unpacking, each item must be a list of exactly as many entries as there are targets: for a, b
// over [[1, 2]] binds a to 1 and b to 2, while [[1, 2, 3]] throws. `first` is frame_, where the
// targets were pushed.
void Renderer::bind(const Node& node, std::size_t first, const Value& item) {
  if (!node.unpack) {
    vars_[first].ref = &item;
    vars_[first].loop = nullptr;
    return;
  }
  if (!item.is_list() || item.as_list().size() != node.targets.size()) {
    throw RenderError("нельзя разложить " + short_repr(item) + " на " +
                          std::to_string(node.targets.size()) + " переменных",
                      node.position);
  }
  for (std::size_t k = 0; k < node.targets.size(); ++k) {
    vars_[first + k].ref = &item.as_list()[k];
    vars_[first + k].loop = nullptr;
  }
}

void Renderer::count_iteration(Position at) {
  // One counter serves all loops of the render, condition tests included, so nested loops share
  // the budget: 10 items with a condition may count 20.
  if (++iterations_ > options_.max_loop_iterations) {
    throw RenderError("слишком много повторений циклов (больше " +
                          std::to_string(options_.max_loop_iterations) + ")",
                      at);
  }
}

void Renderer::render_for(const Node& node) {
  Value seq = evaluate(*node.expr);
  render_loop(node, seq, 1);
}

// One run of a for block over `seq`; `depth` counts the runs of a recursive loop.
void Renderer::render_loop(const Node& node, const Value& seq, int depth) {
  Depth guard(*this, node.position, node.recursive);
  List storage;
  const List* items = &loop_items(seq, storage, node.expr->position);

  // The targets are the first variables of the new frame, from frame_ on, where bind writes; until
  // they are bound they point at the undefined value.
  std::size_t saved_frame = open_scope();
  for (const std::string& target : node.targets)
    vars_.push_back(Var{target, &kUndefinedValue, {}, nullptr});

  List filtered;
  // The condition is tested on every item before any pass runs, with the targets bound to that
  // item. The kept items are copied into `filtered`, so loop.length, loop.last and the indices
  // count only them.
  if (node.condition) {
    for (const Value& item : *items) {
      count_iteration(node.position);
      bind(node, frame_, item);
      Value tmp;
      if (truthy(eval(*node.condition, tmp))) filtered.push_back(item);
    }
    charge_items_at(filtered.size(), node.position);
    items = &filtered;
  }

  LoopState loop;
  loop.items = items;
  loop.depth = depth;
  if (node.recursive) loop.recursive = &node;
  vars_.push_back(Var{"loop", nullptr, {}, &loop});
  // What a pass sets is its own: the next pass starts from the variables before the loop.
  const std::size_t pass_vars = vars_.size();
  // The else branch runs unless a pass ran to its end (not ended by break or continue).
  bool pass_completed = false;
  for (std::size_t i = 0; i < items->size(); ++i) {
    count_iteration(node.position);
    loop.index0 = i;
    bind(node, frame_, (*items)[i]);
    render_body(node.bodies[0]);
    vars_.erase(vars_.begin() + static_cast<std::ptrdiff_t>(pass_vars), vars_.end());
    const LoopJump jump = std::exchange(jump_, LoopJump::None);
    if (jump == LoopJump::None) pass_completed = true;
    if (jump == LoopJump::Break) break;
  }
  // The scope closes before the else body runs, so that body no longer sees the targets or `loop`.
  // An empty list leaves pass_completed false, so its else body runs.
  close_scope(saved_frame);
  if (!pass_completed && node.bodies.size() > 1) render_body(node.bodies[1]);
}

void Renderer::render_set(const Node& node) {
  Value value = evaluate(*node.expr);
  if (!node.attribute.empty()) return set_attribute(node, std::move(value));
  if (!node.unpack) return assign(node.targets[0], std::move(value));
  if (!value.is_list() || value.as_list().size() != node.targets.size()) {
    throw RenderError("нельзя разложить " + short_repr(value) + " на " +
                          std::to_string(node.targets.size()) + " переменных",
                      node.position);
  }
  for (std::size_t k = 0; k < node.targets.size(); ++k) {
    assign(node.targets[k], value.as_list()[k]);
  }
}

// {% set ns.attr = value %}: the object is rebuilt with the attribute replaced, in the
// scope that holds it, so a namespace set before a loop keeps what the loop stores.
void Renderer::set_attribute(const Node& node, Value value) {
  // lookup finds the object in a variable, an override or the context. The copy gets the attribute
  // and is charged for its entries plus one. A variable other than the loop state is replaced
  // where it lives, even in an outer scope; a context value becomes a new variable of the
  // innermost scope.
  const std::string& name = node.targets[0];
  Value tmp;
  const Value& current = lookup(name, tmp);
  if (!current.is_object()) {
    throw RenderError(
        "«" + name + "» не пространство имён, в нём нельзя задать «" + node.attribute + "»",
        node.position);
  }
  charge_items_at(current.as_object().size() + 1, node.position);
  Object updated = current.as_object();
  updated.set(node.attribute, std::move(value));
  if (Var* var = const_cast<Var*>(find_var(name)); var && !var->loop) {
    var->own = Value(std::move(updated));
    var->ref = nullptr;
    return;
  }
  assign(name, Value(std::move(updated)));
}

// {% set x %}...{% endset %}: the block's text, captured without the emit hook so that
// printing x later passes it through the hook once.
void Renderer::render_set_block(const Node& node) {
  Depth depth(*this, node.position);
  bool was_capturing = capturing_;
  capturing_ = true;
  std::string text = capture(node.bodies[0], node.position);
  capturing_ = was_capturing;
  if (!node.expr) return assign(node.targets[0], Value(std::move(text)));
  // With a filter (`expr`), the text is put in a scope of its own under kBlockText for the
  // expression to read, and that scope closes before the result is assigned.
  std::size_t saved = open_scope();
  vars_.push_back(Var{kBlockText, nullptr, Value(std::move(text)), nullptr});
  Value filtered = evaluate(*node.expr);
  close_scope(saved);
  assign(node.targets[0], std::move(filtered));
}

// {% with a = x %}: the values are computed where the block stands, then bound in a
// scope of the block's own.
void Renderer::render_with(const Node& node) {
  Depth depth(*this, node.position);
  List values;
  values.reserve(node.conditions.size());
  // All values are evaluated before the scope opens, so `with a = a + 1` reads the outer a: with a
  // equal to 1 outside, the body sees 2, and a is 1 again after the block.
  for (const ExprPtr& e : node.conditions) values.push_back(evaluate(*e));
  std::size_t saved = open_scope();
  for (std::size_t i = 0; i < values.size(); ++i) assign(node.targets[i], std::move(values[i]));
  render_body(node.bodies[0]);
  close_scope(saved);
}

// {% filter f %}: the body's text, captured as a set block captures it, filtered and
// printed as a value.
void Renderer::render_filter_block(const Node& node) {
  Depth depth(*this, node.position);
  std::size_t saved = open_scope();
  bool was_capturing = capturing_;
  capturing_ = true;
  std::string text = capture(node.bodies[0], node.position);
  capturing_ = was_capturing;
  close_scope(saved);
  // A break or continue inside leaves the block unfinished: its text is lost, as in Jinja.
  if (jump_ != LoopJump::None) return;
  saved = open_scope();
  vars_.push_back(Var{kBlockText, nullptr, Value(std::move(text)), nullptr});
  Value result = evaluate(*node.expr);
  close_scope(saved);
  emit(result, node.position);
}

void Renderer::render_block(const Node& node) {
  Depth depth(*this, node.position);
  std::size_t saved = open_scope();
  render_body(node.bodies[0]);
  close_scope(saved);
}

// {% autoescape true %}: printed values other than markup are escaped as markup. A
// document's hook escapes every value anyway, so there the block changes nothing.
void Renderer::render_autoescape(const Node& node) {
  Depth depth(*this, node.position);
  // The value is taken by truthiness, so a false value turns escaping off inside the block; the
  // catch restores autoescape_ when the body throws.
  bool on = truthy(evaluate(*node.expr));
  bool was = autoescape_;
  autoescape_ = on;
  std::size_t saved = open_scope();
  try {
    render_body(node.bodies[0]);
  } catch (...) {
    autoescape_ = was;
    throw;
  }
  close_scope(saved);
  autoescape_ = was;
}

void Renderer::render_call_block(const Node& node) {
  Depth depth(*this, node.position);
  // The block's body becomes the `caller` macro, passed to call_macro beside the arguments. Only a
  // macro value built from a template definition is accepted, and any other callable throws. A
  // Failure from the call is reported at the call's position.
  Value caller = define_macro(*node.macro);
  const Expr& call = *node.expr;
  CallArgs args;
  eval_arguments(call, args);
  Value tmp;
  const Value& macro = eval(*call.kids[0], tmp);
  if (!macro.is_macro() || !dynamic_cast<const MacroValue*>(&macro.as_macro())) {
    throw RenderError("{% call %} вызывает не макрос", call.position);
  }
  Value result;
  try {
    result = call_macro(macro, args, &caller, call.position);
  } catch (const Failure& failure) {
    throw RenderError(failure.what(), call.position);
  }
  emit(result, node.position);
}

void render_tree(const Template::Tree& tree, std::string& out, const Object& context,
                 const RenderOptions& options) {
  Renderer(out, context, options).render_body(tree.body);
}

}  // namespace zorvik::jinja
