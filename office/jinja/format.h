// printf-style formatting of the template language: "'%.2f' % x", "'%s, %s' % (a, b)"
// and the format filter.
//
// The directives are those of the language: %s %r %d %i %u %f %F %e %E %g %G %x %X %o %c
// and %%, with flags (-+ 0#), a width, a precision and "%(name)s" keys into an object.
// A tuple written in the template supplies one argument per directive; any other value is
// the only argument (or, for keyed directives, the object the keys are read from). A
// wrong count or a value a directive cannot take throws Failure.
#pragma once

#include <string>
#include <string_view>

#include "office/jinja/failure.h"
#include "office/jinja/value.h"

namespace zorvik::jinja {

// `format % argument`; `is_tuple` when the argument was written as a tuple "(a, b)".
Value percent_format(std::string_view format, const Value& argument, bool is_tuple, Limits& limits);

}  // namespace zorvik::jinja
