/*
 * Defines the tests used after "is" as functions of a value and an optional argument, and a table
 * that maps each test name to its function and to whether it takes an argument. Type tests read
 * the kind of the value. Comparison tests pass to apply_compare, and even, odd and divisibleby
 * take the remainder through apply_binary. Several names share one function, such as eq, equalto
 * and ==.
 */
#include "office/jinja/tests.h"

#include <cmath>

#include "office/jinja/failure.h"
#include "office/jinja/filters.h"
#include "office/jinja/operators.h"
#include "office/jinja/unicode.h"

namespace zorvik::jinja {
namespace {

// value % divisor == 0, for numbers only.
bool divisible(const Value& value, const Value& divisor, const char* test) {
  // Strings, lists and other non-numbers throw here instead of yielding false, and so does a
  // non-number divisor.
  if (!value.is_number() || !divisor.is_number()) {
    throw Failure(std::string("проверка ") + test + " применима только к числам");
  }
  // The remainder is taken under a fresh Limits, so it counts against no budget the caller holds.
  Limits limits;
  Value rest = apply_binary(BinaryOp::Mod, value, divisor, limits);
  // For example, 7 divided by 2 leaves 1, which is not equal to 0, so 7 is not even.
  return equals(rest, Value(0));
}

bool t_defined(const Value& v, const Value*) {
  return !v.is_undefined();
}
bool t_undefined(const Value& v, const Value*) {
  return v.is_undefined();
}
bool t_none(const Value& v, const Value*) {
  return v.is_none();
}
bool t_number(const Value& v, const Value*) {
  return v.is_number();
}
bool t_integer(const Value& v, const Value*) {
  return v.is_integer();
}
bool t_float(const Value& v, const Value*) {
  return v.is_float();
}
bool t_boolean(const Value& v, const Value*) {
  return v.is_bool();
}
bool t_true(const Value& v, const Value*) {
  return v.is_bool() && v.as_bool();
}
bool t_false(const Value& v, const Value*) {
  return v.is_bool() && !v.as_bool();
}
bool t_string(const Value& v, const Value*) {
  return v.is_string();
}
bool t_mapping(const Value& v, const Value*) {
  return v.is_object();
}
bool t_sequence(const Value& v, const Value*) {
  // Strings and objects pass as sequences as well as lists.
  return v.is_string() || v.is_list() || v.is_object();
}
bool t_iterable(const Value& v, const Value*) {
  // An undefined value also counts as iterable.
  return t_sequence(v, nullptr) || v.is_undefined();
}
bool t_even(const Value& v, const Value*) {
  return divisible(v, Value(2), "even");
}
bool t_odd(const Value& v, const Value*) {
  // Because odd is the negation of even, a non-number still throws instead of counting as odd.
  return !divisible(v, Value(2), "odd");
}
bool t_divisibleby(const Value& v, const Value* n) {
  // n is dereferenced without a check and relies on the argument that the table marks as required.
  return divisible(v, *n, "divisibleby");
}
bool t_lower(const Value& v, const Value*) {
  if (!v.is_string()) return false;
  const std::string& s = v.as_string();
  // Both conditions are needed: a string without cased letters, like "123", equals both its lower
  // and its upper form, so it is neither lower nor upper.
  return unicode::to_lower(s) == s && unicode::to_upper(s) != s;
}
bool t_upper(const Value& v, const Value*) {
  if (!v.is_string()) return false;
  const std::string& s = v.as_string();
  return unicode::to_upper(s) == s && unicode::to_lower(s) != s;
}
bool t_eq(const Value& v, const Value* other) {
  return apply_compare(CompareOp::Eq, v, *other);
}
bool t_ne(const Value& v, const Value* other) {
  return apply_compare(CompareOp::Ne, v, *other);
}
bool t_lt(const Value& v, const Value* other) {
  return apply_compare(CompareOp::Lt, v, *other);
}
bool t_le(const Value& v, const Value* other) {
  return apply_compare(CompareOp::Le, v, *other);
}
bool t_gt(const Value& v, const Value* other) {
  return apply_compare(CompareOp::Gt, v, *other);
}
bool t_ge(const Value& v, const Value* other) {
  return apply_compare(CompareOp::Ge, v, *other);
}
bool t_in(const Value& v, const Value* other) {
  return apply_compare(CompareOp::In, v, *other);
}

// A missing name is callable, as in Jinja: the built-in functions (range, dict, …) are
// names the context lacks, and calling any other missing name fails only when it is called.
bool t_callable(const Value& v, const Value*) {
  return v.is_macro() || v.is_undefined();
}
bool t_escaped(const Value& v, const Value*) {
  return v.is_markup();
}
bool t_filter(const Value& v, const Value*) {
  return v.is_string() && find_filter(v.as_string()) != nullptr;
}
bool t_test(const Value& v, const Value*) {
  return v.is_string() && find_test(v.as_string()) != nullptr;
}
// The same object: lists, objects and macros by identity, other values by type and value.
bool t_sameas(const Value& v, const Value* other) {
  // Lists and objects match only when both hold the very same container, so two separately built
  // [1] are not sameas. Other values must share their type before equals compares them.
  switch (v.type()) {
    case Value::Type::List:
      return other->is_list() && &v.as_list() == &other->as_list();
    case Value::Type::Object:
      return other->is_object() && &v.as_object() == &other->as_object();
    default:
      return v.type() == other->type() && equals(v, *other);
  }
}

// The middle field tells whether the test takes an argument, such as divisibleby and each of the
// comparisons.
constexpr TestDef kTests[] = {
    {"defined", false, t_defined},
    {"undefined", false, t_undefined},
    {"none", false, t_none},
    {"number", false, t_number},
    {"integer", false, t_integer},
    {"float", false, t_float},
    {"boolean", false, t_boolean},
    {"true", false, t_true},
    {"false", false, t_false},
    {"string", false, t_string},
    {"mapping", false, t_mapping},
    {"sequence", false, t_sequence},
    {"iterable", false, t_iterable},
    {"even", false, t_even},
    {"odd", false, t_odd},
    {"divisibleby", true, t_divisibleby},
    {"lower", false, t_lower},
    {"upper", false, t_upper},
    {"eq", true, t_eq},
    {"equalto", true, t_eq},
    {"==", true, t_eq},
    {"ne", true, t_ne},
    {"lt", true, t_lt},
    {"lessthan", true, t_lt},
    {"le", true, t_le},
    {"gt", true, t_gt},
    {"greaterthan", true, t_gt},
    {"ge", true, t_ge},
    {"in", true, t_in},
    {"!=", true, t_ne},
    {"<", true, t_lt},
    {"<=", true, t_le},
    {">", true, t_gt},
    {">=", true, t_ge},
    {"callable", false, t_callable},
    {"escaped", false, t_escaped},
    {"filter", false, t_filter},
    {"test", false, t_test},
    {"sameas", true, t_sameas},
};

}  // namespace

// This is a linear scan of the table that returns nullptr for an unknown name, which is also how
// the filter and test tests decide that a name exists.
const TestDef* find_test(std::string_view name) {
  for (const TestDef& def : kTests) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

}  // namespace zorvik::jinja
