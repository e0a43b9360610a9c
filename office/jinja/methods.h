// The methods of values, as Python's str, list and dict have them, by family:
// methods_text.cpp (str), methods_lists.cpp (list and dict), str_format.h (str.format).
// calls.cpp dispatches on the value's type; the renderer routes the methods that change
// their list or object through mutation.h first.
//
// Positions and lengths count code points. What Python would raise (str.index of a
// missing part, list.pop of an empty list, a wrong argument) throws Failure, which the
// renderer reports as a render error at the call.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "office/jinja/calls.h"

namespace zorvik::jinja {

[[noreturn]] void bad_arguments(std::string_view method);

// The arguments of a call bound to the parameters of `method`, as Python binds them:
// positional ones first, then keyword ones where `keywords` allows them by name. Null
// where an argument was left out. Failure when they do not fit.
struct BoundArgs {
  std::array<const Value*, 4> at{};
  const Value* operator[](std::size_t i) const { return at[i]; }
};
BoundArgs bind_args(const CallArgs& args, std::string_view method,
                    std::initializer_list<std::string_view> params, std::size_t required,
                    bool keywords = false);

// An integer argument (a boolean counts as one); `fallback` when left out or None where
// Python takes None for "not given".
std::int64_t int_arg(const Value* arg, std::int64_t fallback, std::string_view method);

// `s` padded with `fill` (one character) to `width` characters, on the right (Left), on
// both sides as str.center() shares the margin out (Center) or on the left (Right); `s`
// itself when it is as wide already. Charges what it builds.
enum class Justify { Left, Center, Right };
std::string justified(const std::string& s, std::int64_t width, const std::string& fill,
                      Justify where, Limits& limits);

// A string's method `name` (self is the string). Failure naming the method when a string
// has none by that name.
Value string_method(const Value& self, std::string_view name, const CallArgs& args, Limits& limits);

// The methods of lists and objects that leave them as they are (index, count, copy; get,
// items, keys, values, copy). Failure naming the method when there is none.
Value list_method(const List& list, std::string_view name, const CallArgs& args, Limits& limits);
Value object_method(const Object& object, std::string_view name, const CallArgs& args,
                    Limits& limits);

// Whether `name` is a method that changes a list (append, extend, insert, pop, remove,
// reverse, sort, clear) or an object (update, pop, popitem, setdefault, clear).
bool changes_list(std::string_view name);
bool changes_object(std::string_view name);
inline bool changes_in_place(std::string_view name) {
  return changes_list(name) || changes_object(name);
}

// Carries out such a method on a list or an object the render built (mutation.h), in
// place, charging what it adds; returns what Python's method returns (None for most).
Value change_list(List& list, std::string_view name, const CallArgs& args, Limits& limits);
Value change_object(Object& object, std::string_view name, const CallArgs& args, Limits& limits);

}  // namespace zorvik::jinja
