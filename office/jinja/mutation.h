// Changing lists and objects in place, as the methods that change them (append, pop,
// update, …) do.
//
// Values are shared immutable nodes, and one parsed template may be rendered by several
// threads at once with contexts that share their lists. So a render changes in place only
// the lists and objects it built itself: every node records the render under way on its
// thread when it is built (Built<T> of value.h), and a render is told apart from every
// other by a number of its own (RenderOwnership).
//
// A change to a node the render did not build — the caller's context, a literal list of
// the template built once when it was parsed — never reaches that node: the render copies
// it first and puts the copy where the expression found it (the variable, the context
// name, the item of a list or object of its own), so that the template sees its change
// from then on and the caller's values stay as they were. Names bound to the node before
// the change keep the unchanged node, and a loop variable over the caller's list keeps its
// changed copy to itself (in Python both would see the change); aliases of a node the
// render built see every change, as in Python. An empty list literal is built by each
// render, so the usual accumulator ({% set items = [] %} … items.append(x)) is the
// render's own from the start.
//
// Where Python would let a change break what runs, the render refuses it with a render
// error: a list that a running loop goes through, or whose items a loop variable holds,
// cannot change until the loop ends; no list or object may be put inside itself.
#pragma once

#include <cstdint>

#include "office/jinja/failure.h"
#include "office/jinja/value.h"

namespace zorvik::jinja {

// Marks the lists and objects built on this thread, while it lives, as the current render's.
class RenderOwnership {
 public:
  RenderOwnership();
  ~RenderOwnership();
  RenderOwnership(const RenderOwnership&) = delete;
  RenderOwnership& operator=(const RenderOwnership&) = delete;

 private:
  std::uint64_t saved_;
};

// Whether `value` is a list or an object the render under way built.
inline bool owned(const Value& value) {
  if (building_render == 0) return false;
  if (value.is_list()) {
    return static_cast<const Built<List>&>(value.as_list()).render == building_render;
  }
  if (value.is_object()) {
    return static_cast<const Built<Object>&>(value.as_object()).render == building_render;
  }
  return false;
}

// A copy of a list or an object that the render may change (its items shared), charged.
Value owned_copy(const Value& value, Limits& limits);
// Makes the list or object in `slot` one the render may change: a copy of it (its items
// shared, charged to the budget) unless the render built it. Anything else stays.
void make_owned(Value& slot, Limits& limits);

// The list or object of a value that owned() says the render built.
inline List& changeable_list(const Value& value) {
  return const_cast<List&>(value.as_list());
}
inline Object& changeable_object(const Value& value) {
  return const_cast<Object&>(value.as_object());
}

// Fails when storing `item` into `target` (a node the render built) would make it hold
// itself, which no printing or comparison could ever finish. Walks only the nodes the
// render built, charging what it reads.
void check_no_cycle(const void* target, const Value& item, Limits& limits);

}  // namespace zorvik::jinja
