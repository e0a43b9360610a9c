// The template language: parse once, render many times.
//
//   auto tmpl = jinja::Template::parse(text);        // throws jinja::SyntaxError
//   std::string out = tmpl.render(context);          // throws jinja::RenderError
//
// A parsed Template is immutable and may be rendered concurrently from several threads.
#pragma once

#include <cstddef>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "base/error.h"
#include "office/jinja/value.h"

namespace zorvik::jinja {

// Where in the template text something is: 1-based line and column (in code points).
struct Position {
  int line = 1;
  int column = 1;
};

// The template cannot be compiled: kind "TemplateSyntax". what() names the position.
class SyntaxError : public Error {
 public:
  SyntaxError(const std::string& message, Position position,
              std::source_location where = std::source_location::current());
  Position position() const { return position_; }

 private:
  Position position_;
};

// Rendering failed (division by zero, a string plus a number, an output limit): kind
// "TemplateRender". what() names the position.
class RenderError : public Error {
 public:
  RenderError(const std::string& message, Position position,
              std::source_location where = std::source_location::current());
  Position position() const { return position_; }

 private:
  Position position_;
};

// How to render: bounds that keep a hostile template from exhausting the machine, and
// how printed values reach the output.
struct RenderOptions {
  std::size_t max_output_bytes = std::size_t{256} << 20;
  int max_depth = 200;
  // Loop passes per render, all loops together (nested loops over range() multiply).
  std::size_t max_loop_iterations = 10'000'000;
  // Appends the text of a value printed by {{ ... }} to `out`. Template text outside tags
  // is copied as it is; only printed values pass through here. The default appends the
  // text unchanged. A document renderer uses it to escape markup and turn line breaks
  // into its own breaks.
  void (*emit_value)(std::string& out, std::string_view text) = nullptr;
};

class Template {
 public:
  static Template parse(std::string_view source);

  std::string render(const Object& context, const RenderOptions& options = {}) const;
  // Appends to `out` instead of returning a new string.
  void render_to(std::string& out, const Object& context, const RenderOptions& options = {}) const;

  struct Tree;  // the parsed template, defined by the implementation

 private:
  std::shared_ptr<const Tree> tree_;
};

}  // namespace zorvik::jinja
