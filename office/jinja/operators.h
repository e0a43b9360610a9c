// The operators of the template language on values.
//
// Arithmetic follows the rules of the language: integers and floats stay apart ("/"
// always gives a float, "//" and "%" round toward minus infinity), "+" also joins two
// strings or two lists, "*" repeats a string or a list. Anything else — a missing value,
// a string plus a number, division by zero, an integer overflow, a result beyond the
// limits — throws Failure.
#pragma once

#include "office/jinja/ast.h"
#include "office/jinja/failure.h"
#include "office/jinja/value.h"

namespace zorvik::jinja {

Value apply_binary(BinaryOp op, const Value& a, const Value& b, Limits& limits);
Value negate(const Value& value);
Value unary_plus(const Value& value);

// One comparison of a chain. ==, != never fail; ordering fails on values without an
// order; "in" looks for a substring, a list item or an object key, and fails for a
// missing item in a string or a container that is no string, list or object.
bool apply_compare(CompareOp op, const Value& a, const Value& b);

}  // namespace zorvik::jinja
