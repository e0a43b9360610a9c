// Calls in expressions: methods of values (obj.items(), s.startswith('А')) and the
// global functions range(), namespace() and dict().
//
// Which method exists depends on the value's type, so an unknown method, like a call of
// an unknown function, is found only when rendering and throws Failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "office/jinja/failure.h"
#include "office/jinja/value.h"

namespace zorvik::jinja {

struct CallArgs {
  std::vector<Value> positional;
  std::vector<std::string_view> names;  // of the keyword arguments
  std::vector<Value> named;
};

// The most items range() may produce.
constexpr std::int64_t kMaxRange = 100000;

Value call_method(const Value& self, std::string_view name, const CallArgs& args,
                  const Limits& limits);
Value call_global(std::string_view name, const CallArgs& args, const Limits& limits);

}  // namespace zorvik::jinja
