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
#include <utility>
#include <vector>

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

  // The name of the unknown filter, test or tag the fault is about; empty otherwise.
  const std::string& unknown_name() const { return unknown_name_; }
  void set_unknown_name(std::string name) { unknown_name_ = std::move(name); }

  // Where the fault is, in the user's words, for the line the operation adds under its
  // message (the document part, the line of its text, the tag as written); empty when
  // the layer that knows it has not told. Set by the document layer.
  const std::string& place() const { return place_; }
  void set_place(std::string place) { place_ = std::move(place); }

 private:
  Position position_;
  std::string unknown_name_;
  std::string place_;
};

// Rendering failed (division by zero, a string plus a number, an output limit): kind
// "TemplateRender". what() names the position.
class RenderError : public Error {
 public:
  RenderError(const std::string& message, Position position,
              std::source_location where = std::source_location::current());
  // What failed, told where it is by `place` instead of a position in the template text
  // (which, for a document, is a line and column of its XML): what() is `reason` alone.
  static RenderError placed(const std::string& reason, Position position, std::string place,
                            std::source_location where = std::source_location::current());
  Position position() const { return position_; }
  // The message without its position.
  const std::string& reason() const { return reason_; }

  // As SyntaxError::place().
  const std::string& place() const { return place_; }
  void set_place(std::string place) { place_ = std::move(place); }

 private:
  struct Unlocated {};
  RenderError(Unlocated, const std::string& reason, Position position, std::source_location where);

  Position position_;
  std::string reason_;
  std::string place_;
};

// How to render: bounds that keep a hostile template from exhausting the machine's memory
// and time, and how printed values reach the output.
//
// A render that passes a bound stops with a RenderError that names the bound, at the
// expression that passed it; the values and filters check before they build.
struct RenderOptions {
  // The text the render writes.
  std::size_t max_output_bytes = std::size_t{256} << 20;
  int max_depth = 200;
  // Loop passes per render, all loops together (nested loops over range() multiply).
  std::size_t max_loop_iterations = 10'000'000;
  // The biggest value the render may build, which bounds the memory it holds: a string by
  // its bytes, a list or an object at the size of a value per item. Never more than
  // max_output_bytes, since a bigger value could not be printed.
  std::size_t max_value_bytes = std::size_t{256} << 20;
  // The work budget: what the render may create in all, by every loop, operator, filter
  // and call together, including text a set block, a filter block or a macro captures.
  // Values thrown away count as much as values kept, so that a loop that builds a large
  // string or list on each pass ends after a few seconds.
  std::size_t max_created_bytes = std::size_t{2} << 30;
  std::size_t max_created_items = 20'000'000;
  // Appends the text of a value printed by {{ ... }} to `out`. Template text outside tags
  // is copied as it is; only printed values pass through here. The default appends the
  // text unchanged. A document renderer uses it to escape markup and turn line breaks
  // into its own breaks.
  void (*emit_value)(std::string& out, std::string_view text) = nullptr;
  // Whether emit_value escapes markup (& < >) itself. Then the escaping filters (e,
  // escape, forceescape, and the escaping inside xmlattr) leave text as it is, so that a
  // value is escaped once, by the hook, and "A & B"|e shows in the document as "A & B".
  // Text a macro, a call block or loop() rendered is already in output form and is never
  // passed to the hook again.
  bool emit_escapes_markup = true;
};

class Template {
 public:
  static Template parse(std::string_view source);

  std::string render(const Object& context, const RenderOptions& options = {}) const;
  // Appends to `out` instead of returning a new string.
  void render_to(std::string& out, const Object& context, const RenderOptions& options = {}) const;

  // The names the template reads from its context, in order of first use: every name
  // looked up where the template has not bound it itself (by set, a for target, a
  // macro or its parameters). `loop` inside a loop and the built-in functions (range,
  // dict, namespace, …) called by name do not count. Attributes are not names: for
  // `{{ s.ФИО }}` only `s` counts.
  std::vector<std::string> undeclared_names() const;

  struct Tree;  // the parsed template, defined by the implementation

 private:
  std::shared_ptr<const Tree> tree_;
};

}  // namespace zorvik::jinja
