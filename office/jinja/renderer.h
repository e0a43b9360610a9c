// Runs a parsed template against a context.
//
// All state of a render lives in the Renderer on the caller's stack; the tree is only
// read. Names resolve innermost first: the variables of the enclosing loops and with
// blocks (each has its own scope, so a set inside a loop is gone after it), the
// variables set at the top level or inside if blocks, then the context. A macro's body
// sees its parameters, what it closed over where it was defined and the top-level
// variables, never the loop it is called from. A name found nowhere is undefined.
#pragma once

#include <string>

#include "office/jinja/ast.h"

namespace zorvik::jinja {

void render_tree(const Template::Tree& tree, std::string& out, const Object& context,
                 const RenderOptions& options);

}  // namespace zorvik::jinja
