/*
 * Builds the template's two error types and connects Template to the parser and the renderer. Both
 * errors keep their Position, and the plain RenderError keeps the bare message as its reason. The
 * located form puts line and column before the message in what(), while placed() leaves what() as
 * the reason alone and records a place instead. parse stores the tree that parse_tree returns, and
 * both render entry points hand that shared, immutable tree to render_tree.
 */
#include "office/jinja/template.h"

#include "office/jinja/parser.h"
#include "office/jinja/renderer.h"

namespace zorvik::jinja {
namespace {

std::string located(const std::string& message, Position position) {
  return "строка " + std::to_string(position.line) + ", столбец " +
         std::to_string(position.column) + ": " + message;
}

}  // namespace

SyntaxError::SyntaxError(const std::string& message, Position position, std::source_location where)
    : Error("TemplateSyntax", located(message, position), where), position_(position) {}

// reason_ keeps the message without the position prefix, so reason() can hand it on to a layer
// that reports the place in its own words.
RenderError::RenderError(const std::string& message, Position position, std::source_location where)
    : Error("TemplateRender", located(message, position), where),
      position_(position),
      reason_(message) {}

RenderError::RenderError(Unlocated, const std::string& reason, Position position,
                         std::source_location where)
    : Error("TemplateRender", reason, where), position_(position), reason_(reason) {}

RenderError RenderError::placed(const std::string& reason, Position position, std::string place,
                                std::source_location where) {
  // The private Unlocated tag picks the constructor that does not add the position to what().
  RenderError error(Unlocated{}, reason, position, where);
  error.set_place(std::move(place));
  return error;
}

Template Template::parse(std::string_view source) {
  Template result;
  result.tree_ = parse_tree(source);
  return result;
}

std::string Template::render(const Object& context, const RenderOptions& options) const {
  std::string out;
  render_to(out, context, options);
  return out;
}

void Template::render_to(std::string& out, const Object& context,
                         const RenderOptions& options) const {
  // A Template that was never parsed has no tree, and rendering it appends nothing to out.
  if (!tree_) return;
  render_tree(*tree_, out, context, options);
}

}  // namespace zorvik::jinja
