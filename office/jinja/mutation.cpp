#include "office/jinja/mutation.h"

#include <atomic>
#include <vector>

namespace zorvik::jinja {

thread_local constinit std::uint64_t building_render = 0;

namespace {
std::atomic<std::uint64_t> renders{0};
}  // namespace

RenderOwnership::RenderOwnership() : saved_(building_render) {
  building_render = renders.fetch_add(1, std::memory_order_relaxed) + 1;
}

RenderOwnership::~RenderOwnership() {
  building_render = saved_;
}

Value owned_copy(const Value& value, Limits& limits) {
  if (value.is_list()) {
    charge_items(limits, value.as_list().size());
    return Value(List(value.as_list()));
  }
  charge_items(limits, value.as_object().size());
  return Value(Object(value.as_object()));
}

void make_owned(Value& slot, Limits& limits) {
  if ((slot.is_list() || slot.is_object()) && !owned(slot)) slot = owned_copy(slot, limits);
}

void check_no_cycle(const void* target, const Value& item, Limits& limits) {
  // A node the render did not build was built before the render, of nodes older still:
  // it cannot hold one the render built. So only the render's own nodes are walked, with
  // a stack of their own rather than recursion, however deep they nest.
  if (!owned(item)) return;
  std::vector<const Value*> pending{&item};
  while (!pending.empty()) {
    const Value& value = *pending.back();
    pending.pop_back();
    if (!owned(value)) continue;
    const void* node = value.is_list() ? static_cast<const void*>(&value.as_list())
                                       : static_cast<const void*>(&value.as_object());
    if (node == target) throw Failure("список или словарь нельзя положить внутрь него самого");
    if (value.is_list()) {
      charge_scan(limits, value.as_list().size() * kItemBytes);
      for (const Value& inner : value.as_list()) pending.push_back(&inner);
    } else {
      charge_scan(limits, value.as_object().size() * kItemBytes);
      for (const auto& entry : value.as_object().entries()) pending.push_back(&entry.second);
    }
  }
}

}  // namespace zorvik::jinja
