// The tests of the template language ({% if value is name(argument) %}).
//
// A test takes no argument or exactly one. The parser rejects an unknown test name;
// a test that cannot judge its value (is even of a string) throws Failure.
#pragma once

#include <string_view>

#include "office/jinja/value.h"

namespace zorvik::jinja {

using TestFn = bool (*)(const Value& value, const Value* argument);

struct TestDef {
  std::string_view name;
  bool takes_argument;
  TestFn fn;
};

// The test called `name`, or null.
const TestDef* find_test(std::string_view name);

}  // namespace zorvik::jinja
