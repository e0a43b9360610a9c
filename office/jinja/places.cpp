// Calls of the methods that change a list or an object in place (items.append(x),
// ns.groups[key].pop(), row.update(...)): the renderer finds the place the expression
// names — a variable, a context name, an item or attribute of one — and carries the
// method out there, as mutation.h describes.
#include <cstdint>

#include "office/jinja/render_state.h"

namespace zorvik::jinja {

const Value& Renderer::call_changing(const Expr& callee, const CallArgs& args, Value& tmp) {
  const std::string& name = callee.name;
  Value* slot = place(*callee.kids[0]);
  Value held;
  if (!slot) {
    // No place keeps the value (a call's result, a filter's): what the render built still
    // changes in place, as its aliases would see; anything else changes in a copy.
    held = evaluate(*callee.kids[0]);
    slot = &held;
  }
  const bool list = slot->is_list() && changes_list(name);
  if (!list && !(slot->is_object() && changes_object(name))) {
    tmp = call_method(*slot, name, args, limits_);
    return tmp;
  }
  make_owned(*slot, limits_);
  const Value self = *slot;  // keeps the node whatever the method does with the place
  if (list) {
    check_not_iterated(self.as_list());
    tmp = change_list(changeable_list(self), name, args, limits_);
  } else {
    tmp = change_object(changeable_object(self), name, args, limits_);
  }
  return tmp;
}

// The value `e` names, in a form the render may change: a variable, a context name (in
// overrides_), or an item or attribute of one of those, where every list and object on
// the way has been made the render's own. Null when `e` names no such place.
Value* Renderer::place(const Expr& e) {
  std::vector<const Expr*> steps;  // from `e` down to the name
  const Expr* root = &e;
  while (root->kind == ExprKind::Attr || root->kind == ExprKind::Item) {
    steps.push_back(root);
    root = root->kids[0].get();
  }
  if (root->kind != ExprKind::Name) return nullptr;
  // The keys first, from the name outwards, as the expression reads them: one may call a
  // macro, which moves the variables the places below point into.
  std::vector<Value> keys(steps.size());
  for (std::size_t i = steps.size(); i-- > 0;) {
    keys[i] =
        steps[i]->kind == ExprKind::Attr ? Value(steps[i]->name) : evaluate(*steps[i]->kids[1]);
  }
  Value* slot = name_place(root->name);
  for (std::size_t i = steps.size(); slot && i-- > 0;) {
    slot = item_place(*slot, keys[i], steps[i]->kind == ExprKind::Attr);
  }
  return slot;
}

Value* Renderer::name_place(std::string_view name) {
  if (Var* var = const_cast<Var*>(find_var(name))) {
    if (var->loop) return nullptr;
    if (var->ref) {
      // A loop variable refers to an item of the list looped over, which may be the
      // caller's: a copy the render replaces stays the variable's own.
      var->own = *var->ref;
      var->ref = nullptr;
    }
    return &var->own;
  }
  if (const Value* value = overrides_.find(name)) return const_cast<Value*>(value);
  const Value* value = context_.find(name);
  if (!value || !(value->is_list() || value->is_object())) return nullptr;
  overrides_.set(std::string(name), *value);
  return const_cast<Value*>(overrides_.find(name));
}

// The item of `container` at `key` (an attribute: the entry of an object), with the
// container made the render's own first: a node the render did not build holds only
// such nodes, so the item will be replaced by its copy.
Value* Renderer::item_place(Value& container, const Value& key, bool attribute) {
  if (container.is_object()) {
    if (!key.is_string() || !container.as_object().contains(key.as_string())) return nullptr;
    make_owned(container, limits_);
    return const_cast<Value*>(changeable_object(container).find(key.as_string()));
  }
  if (!container.is_list() || attribute || !(key.is_int() || key.is_bool())) return nullptr;
  const auto n = static_cast<std::int64_t>(container.as_list().size());
  std::int64_t i = key.is_bool() ? key.as_bool() : key.as_int();
  if (i < 0) i += n;
  if (i < 0 || i >= n) return nullptr;
  make_owned(container, limits_);
  return &changeable_list(container)[static_cast<std::size_t>(i)];
}

// A list a loop runs over, or whose items a loop variable refers to, stays as it is
// until the loop ends: the loop holds its items by their place in it.
void Renderer::check_not_iterated(const List& list) const {
  const auto begin = reinterpret_cast<std::uintptr_t>(list.data());
  const auto end = reinterpret_cast<std::uintptr_t>(list.data() + list.size());
  for (const Var& var : vars_) {
    const auto ref = reinterpret_cast<std::uintptr_t>(var.ref);
    if ((var.loop && var.loop->items == &list) || (ref >= begin && ref < end)) {
      throw Failure("список нельзя изменить, пока его перебирает цикл");
    }
  }
}

}  // namespace zorvik::jinja
