// Builds the tree of a template from its text.
//
// Everything that cannot be compiled is a SyntaxError naming the line and column:
// a tag left open, an unknown or stray tag, a block without its end tag, an expression
// that does not parse (two names in one {{ }}), an unknown filter or test, arguments a
// filter does not take. Nesting — of blocks, of brackets, of operators — is bounded by
// kMaxNesting, so no template can exhaust the stack while it is parsed or rendered.
#pragma once

#include <memory>
#include <string_view>

#include "office/jinja/ast.h"

namespace zorvik::jinja {

constexpr int kMaxNesting = 200;

std::shared_ptr<const Template::Tree> parse_tree(std::string_view source);

}  // namespace zorvik::jinja
