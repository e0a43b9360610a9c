// The filters of the template language ({{ value|name(arguments) }}).
//
// Each filter has a fixed list of parameters, which the parser matches against the
// arguments (positional first, then by keyword) once, when the template is parsed; an
// unknown filter, an unknown keyword, too many or too few arguments are syntax errors.
// At render time a filter receives its input and one pointer per parameter, null where
// the argument was left out. Filters throw Failure for what they cannot do (int of a
// missing value, a bad rounding method); the renderer adds the position.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "office/jinja/failure.h"
#include "office/jinja/value.h"

namespace zorvik::jinja {

constexpr std::size_t kMaxFilterParams = 8;

using FilterFn = Value (*)(const Value& input, const Value* const* args, Limits& limits);

struct FilterDef {
  std::string_view name;
  std::array<std::string_view, kMaxFilterParams> params;  // unused slots empty
  int required;  // how many leading parameters must be given
  FilterFn fn;
  // Keywords that name no parameter are gathered into an object passed as the last
  // parameter (format's "%(name)s" values).
  bool gathers_keywords = false;

  int param_count() const {
    int n = 0;
    while (n < static_cast<int>(kMaxFilterParams) && !params[static_cast<std::size_t>(n)].empty()) {
      ++n;
    }
    return n;
  }
};

// `s` with & < > " ' written as character references, as markup escaping writes them.
std::string html_escape(std::string_view s);

// The filter called `name`, or null.
const FilterDef* find_filter(std::string_view name);

// Applies the filter called `name` with positional arguments only (as map() does):
// throws Failure when there is no such filter or the arguments do not fit.
Value apply_filter(std::string_view name, const Value& input, const Value* const* args,
                   std::size_t count, Limits& limits);

}  // namespace zorvik::jinja
