// Python's str.format(): "{} {name} {0[1]!r:>{width}}".format(...).
//
// A replacement field names an argument — by position ("{}" numbered automatically, or
// "{0}"), by keyword ("{name}") — then optionally reads attributes and items of it
// ("{0.city}", "{0[1]}"; an object's attribute is its key, as everywhere in the
// language), converts it ("!r" its literal form, "!s" its text, "!a" its literal form
// in ASCII) and formats it by a format description, which may itself hold fields:
//
//   [[fill]align][sign][z][#][0][width][,|_][.precision][type]
//
// for strings (s), integers (d b o x X n c, or a float type) and floats (f F e E g G n %,
// or none: the shortest form, or with a precision like g with a digit after the point).
// Widths and precisions count code points. What Python refuses (an unknown type for a
// value, a sign for a string, a field past the arguments, "{" left open) throws Failure.
#pragma once

#include <string_view>

#include "office/jinja/calls.h"

namespace zorvik::jinja {

Value str_format(std::string_view format, const CallArgs& args, Limits& limits);

}  // namespace zorvik::jinja
