// Calls in expressions: methods of values (obj.items(), s.startswith('А'); by family in
// methods.h) and the global functions range(), namespace(), dict(), joiner() and cycler().
//
// joiner() and cycler() make helper objects with state of their own: a joiner gives ""
// when first called and its separator afterwards; a cycler gives its items in turn
// (next(), current, reset()). They live as long as the render that made them.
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
  Value spread;  // the object of a "**" argument, which `names` may point into
};

// The most items range() may produce.
constexpr std::int64_t kMaxRange = 100000;

// A method of `self`. One that changes a list or an object changes a copy here and gives
// what it gives; the renderer calls those where a place keeps the change (mutation.h).
Value call_method(const Value& self, std::string_view name, const CallArgs& args, Limits& limits);

// A helper object of the language: called as a function, read as an attribute.
struct Helper : Callable {
  using Callable::Callable;
  virtual Value call(const CallArgs& args) const = 0;
  virtual Value attribute(std::string_view name) const = 0;
};
Value call_global(std::string_view name, const CallArgs& args, Limits& limits);

}  // namespace zorvik::jinja
