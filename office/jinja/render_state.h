// The state of one render, shared by the statement half (renderer.cpp), the expression
// half (evaluate.cpp) and the calls of macros and recursive loops (macros.cpp).
//
// Variables live on one stack. Each scope (a loop pass, a with block, a macro call)
// starts a frame at `frame_`; a set assigns in the innermost frame. A macro's body sees
// only its own frames (from `floor_`), the variables it closed over, and the top-level
// variables (below `top_end_`), as the language wants: a macro never sees the loop it was
// called from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/jinja/ast.h"
#include "office/jinja/calls.h"
#include "office/jinja/failure.h"
#include "office/jinja/filters.h"
#include "office/jinja/methods.h"
#include "office/jinja/mutation.h"

namespace zorvik::jinja {

// What `loop` means inside a for block.
struct LoopState {
  const List* items = nullptr;
  std::size_t index0 = 0;
  int depth = 1;
  const Node* recursive = nullptr;    // the for block loop(items) runs again, if any
  std::optional<Value> changed_from;  // the last value loop.changed() saw
};

// A variable: either a reference to a value that outlives it (an item of the list being
// looped over) or a value of its own, or the loop state.
struct Var {
  std::string_view name;
  const Value* ref = nullptr;
  Value own;
  LoopState* loop = nullptr;
};

// A macro as a value: its definition and the variables it closed over where it was
// defined (loop variables, with variables, parameters of an enclosing macro).
struct MacroValue : Callable {
  MacroValue(const MacroDef& def, std::vector<std::pair<std::string_view, Value>> closure,
             bool autoescape)
      : Callable(def.name), def(def), closure(std::move(closure)), autoescape(autoescape) {}
  const MacroDef& def;
  std::vector<std::pair<std::string_view, Value>> closure;
  bool autoescape;  // the body stands inside {% autoescape true %}
};

Value loop_attribute(const LoopState& loop, std::string_view name);
// `loop` as a value of its own: an object of its attributes.
Value loop_object(const LoopState& loop);

// How much of the thread's stack a render may take: macros calling macros and loops
// calling themselves stop here, well before any thread's stack is exhausted.
constexpr std::ptrdiff_t kMaxStackBytes = std::ptrdiff_t{2} << 20;
// An address in the caller's stack frame, for measuring how deep a render has gone. Kept
// out of line so that the functions measuring need no frame pointer of their own.
const char* stack_position();

// What a name found nowhere means.
inline const Value kUndefinedValue{};

class Renderer {
 public:
  Renderer(std::string& out, const Object& context, const RenderOptions& options);

  void render_body(const Body& body);

 private:
  // ---- names and scopes (renderer.cpp) ----
  // The small functions every printed name passes are defined here, to be inlined.
  const Var* find_var(std::string_view name) const {
    for (std::size_t i = vars_.size(); i-- > floor_;) {
      if (vars_[i].name == name) return &vars_[i];
    }
    return floor_ > 0 ? find_top_var(name) : nullptr;
  }
  const Var* find_top_var(std::string_view name) const;
  const Value& lookup(std::string_view name, Value& tmp) const {
    if (const Var* var = find_var(name)) {
      if (var->loop) {
        tmp = loop_object(*var->loop);
        return tmp;
      }
      return var->ref ? *var->ref : var->own;
    }
    if (!overrides_.empty()) {
      if (const Value* value = overrides_.find(name)) return *value;
    }
    if (const Value* value = context_.find(name)) return *value;
    return kUndefinedValue;
  }
  void assign(std::string_view name, Value value);
  // Opens a scope; returns what close_scope() needs to restore.
  std::size_t open_scope();
  void close_scope(std::size_t saved_frame);
  // The visible variables a macro defined now closes over.
  std::vector<std::pair<std::string_view, Value>> closure() const;

  // ---- output ----
  void check_output(Position at) {
    if (out_.size() - start_ > options_.max_output_bytes) check_output_size(SIZE_MAX, at);
  }
  void check_output_size(std::size_t size, Position at);
  void emit(const Value& value, Position at) {
    // The common case inline: a value printed into a document.
    if (!options_.emit_value || capturing_ || value.is_markup()) return emit_other(value, at);
    if (value.is_undefined()) return;
    const std::string_view text = printed_text(value, at);
    if (text.size() > options_.max_output_bytes) check_output_size(text.size(), at);
    options_.emit_value(out_, text);
    check_output(at);
  }
  void emit_other(const Value& value, Position at);
  // The text {{ value }} prints: a string as it is, anything else formed in buffer_.
  std::string_view printed_text(const Value& value, Position at) {
    if (value.is_string()) return value.as_string();
    buffer_.clear();
    if (!append_text_within(buffer_, value, limits_.max_value_bytes)) checked(value_too_big, at);
    return buffer_;
  }
  // Runs a charge of the work budget (or a failure of one) outside an expression: its
  // Failure becomes a RenderError at `at`.
  template <typename Charge>
  void checked(Charge charge, Position at) {
    try {
      charge(limits_);
    } catch (const Failure& failure) {
      throw RenderError(failure.what(), at);
    }
  }
  void charge_items_at(std::size_t count, Position at) {
    checked([count](Limits& limits) { charge_items(limits, count); }, at);
  }
  // Renders `body` and returns its text instead of appending it, charged as a new value;
  // a RenderError at `at` when that passes the limits.
  std::string capture(const Body& body, Position at);
  std::string take_output(std::size_t mark, Position at);

  // ---- statements (renderer.cpp) ----
  struct Depth {
    // With `check_stack`, also bounds the stack: for what can recurse without nesting in
    // the text (macros calling macros, loop() calling its loop).
    Depth(Renderer& r, Position at, bool check_stack = false) : r_(r) {
      if (r_.depth_ >= r_.options_.max_depth ||
          (check_stack && r_.stack_base_ - stack_position() > kMaxStackBytes)) {
        too_deep(at);
      }
      ++r_.depth_;
    }
    [[noreturn]] static void too_deep(Position at);
    ~Depth() { --r_.depth_; }
    Renderer& r_;
  };
  void render_if(const Node& node);
  const List& loop_items(const Value& seq, List& storage, Position at);
  void bind(const Node& node, std::size_t first, const Value& item);
  void count_iteration(Position at);
  void render_for(const Node& node);
  void render_loop(const Node& node, const Value& seq, int depth);
  void render_set(const Node& node);
  void set_attribute(const Node& node, Value value);
  void render_set_block(const Node& node);
  void render_with(const Node& node);
  void render_filter_block(const Node& node);
  void render_block(const Node& node);
  void render_call_block(const Node& node);
  void render_autoescape(const Node& node);

  // ---- expressions (evaluate.cpp) ----
  Value evaluate(const Expr& e);
  // Returns either `tmp` or a value that lives at least as long as the current statement.
  const Value& eval(const Expr& e, Value& tmp) {
    try {
      return eval_inner(e, tmp);
    } catch (const Failure& failure) {
      throw RenderError(failure.what(), e.position);
    }
  }
  const Value& eval_inner(const Expr& e, Value& tmp);
  const Value& eval_slice(const Expr& e, Value& tmp);
  const Value& eval_call(const Expr& e, Value& tmp);
  void eval_arguments(const Expr& e, CallArgs& args);

  // ---- methods that change a list or an object in place (places.cpp) ----
  const Value& call_changing(const Expr& callee, const CallArgs& args, Value& tmp);
  Value* place(const Expr& e);
  Value* name_place(std::string_view name);
  Value* item_place(Value& container, const Value& key, bool attribute);
  void check_not_iterated(const List& list) const;

  // ---- macros and recursive loops (macros.cpp) ----
  Value define_macro(const MacroDef& def);
  Value call_macro(Value macro, const CallArgs& args, const Value* caller, Position at);
  const Value* loop_call(const Expr& callee, const CallArgs& args, Value& tmp);

  std::string& out_;
  const Object& context_;
  const RenderOptions& options_;
  std::size_t start_;
  Limits limits_;
  RenderLimitsScope limits_scope_{limits_};  // deep comparisons charge limits_ too
  RenderOwnership ownership_;                // what the render builds, it may change
  // Context values the render changed: copies of them, found before the context's own.
  Object overrides_;
  std::vector<Var> vars_;
  std::size_t frame_ = 0;    // where the innermost scope's variables start
  std::size_t floor_ = 0;    // where the running macro's variables start (0: none runs)
  std::size_t top_end_ = 0;  // how many variables are top-level, while scopes are open
  int scopes_ = 0;           // how many scopes are open
  std::string buffer_;
  std::size_t iterations_ = 0;
  int depth_ = 0;
  // A {% break %} or {% continue %} on its way out to its loop: the bodies around it stop.
  enum class LoopJump { None, Break, Continue };
  LoopJump jump_ = LoopJump::None;
  bool capturing_ = false;
  bool autoescape_ = false;
  const char* stack_base_;
};

}  // namespace zorvik::jinja
