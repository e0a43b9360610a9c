// The expression half of the template parser, over the token stream of one template.
//
// Statements (parser.cpp) derive from it: they read tags with the token helpers and hand
// every expression inside a tag to parse_expression() or parse_tuple(). Nesting of
// brackets and operators is bounded by kMaxNesting through Level.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/jinja/ast.h"
#include "office/jinja/lexer.h"
#include "office/jinja/parser.h"

namespace zorvik::jinja {

// How a token is named in a message ("«x»", "конец тега").
std::string describe(const Token& token);

class ExpressionParser {
 public:
  explicit ExpressionParser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

 protected:
  const Token& peek(std::size_t ahead = 0) const {
    return tokens_[std::min(at_ + ahead, tokens_.size() - 1)];
  }
  const Token& take() {
    const Token& token = tokens_[at_];
    if (at_ + 1 < tokens_.size()) ++at_;
    return token;
  }
  bool is_op(std::string_view op, std::size_t ahead = 0) const {
    const Token& t = peek(ahead);
    return t.kind == TokenKind::Operator && t.text == op;
  }
  bool is_name(std::string_view name, std::size_t ahead = 0) const {
    const Token& t = peek(ahead);
    return t.kind == TokenKind::Name && t.text == name;
  }
  bool accept_op(std::string_view op) {
    if (!is_op(op)) return false;
    take();
    return true;
  }
  bool accept_name(std::string_view name) {
    if (!is_name(name)) return false;
    take();
    return true;
  }

  [[noreturn]] void fail(const std::string& message, Position at) const {
    throw SyntaxError(message, at);
  }
  // A fault about an unknown filter, test or tag: the error carries its name.
  [[noreturn]] void fail_unknown(const std::string& message, const std::string& name,
                                 Position at) const {
    SyntaxError error(message, at);
    error.set_unknown_name(name);
    throw error;
  }
  [[noreturn]] void unexpected(const std::string& wanted) const {
    fail("ожидалось " + wanted + ", а встретилось " + describe(peek()), peek().position);
  }
  void expect_op(std::string_view op) {
    if (!accept_op(op)) unexpected("«" + std::string(op) + "»");
  }
  void expect_close() {
    if (peek().kind != TokenKind::Close) unexpected("закрытие тега");
    take();
  }
  std::string expect_identifier() {
    if (peek().kind != TokenKind::Name) unexpected("имя");
    return take().text;
  }

  // Every nested construct enters one level; too many levels are refused.
  struct Level {
    explicit Level(ExpressionParser& parser) : parser_(parser) {
      if (++parser_.depth_ > kMaxNesting) {
        parser_.fail("слишком глубокая вложенность", parser_.peek().position);
      }
    }
    ~Level() { --parser_.depth_; }
    ExpressionParser& parser_;
  };

  ExprPtr make(ExprKind kind, Position at);
  // Records the node's height once its children are in place.
  ExprPtr done(ExprPtr expr);
  ExprPtr node2(ExprKind kind, Position at, ExprPtr a, ExprPtr b);
  ExprPtr parse_expression(bool with_condition = true);
  // An expression, or several separated by commas, which make a list ("1, 2").
  ExprPtr parse_tuple(bool with_condition = true);
  ExprPtr parse_or();
  ExprPtr parse_and();
  ExprPtr parse_not();
  std::optional<CompareOp> compare_op();
  ExprPtr parse_compare();
  ExprPtr binary(BinaryOp op, Position at, ExprPtr a, ExprPtr b);
  ExprPtr parse_math1();
  ExprPtr parse_concat();
  ExprPtr parse_math2();
  ExprPtr parse_pow();
  // A sign applies to the operand before any filter: "-5|abs" is abs(-5).
  ExprPtr parse_unary(bool with_filters);
  // A list of literals is built once, here, rather than at every render.
  ExprPtr fold(ExprPtr list);
  ExprPtr literal(Value value, Position at);
  ExprPtr parse_primary();
  ExprPtr parse_postfix(ExprPtr expr);
  ExprPtr parse_subscript(ExprPtr target);
  // Arguments in parentheses: positional ones, then name=value ones.
  // With `spreads`, also "*list" and "**object" (at most one of each, last); they are
  // left in spreads[0] and spreads[1].
  static Value int_literal(const Token& token);
  void parse_arguments(std::vector<ExprPtr>& positional, std::vector<std::string>& names,
                       std::vector<ExprPtr>& named, ExprPtr* spreads = nullptr);
  ExprPtr parse_call(ExprPtr callee);
  ExprPtr parse_filters(ExprPtr expr);
  ExprPtr parse_filter(ExprPtr input);
  bool starts_argument() const;
  ExprPtr parse_test(ExprPtr input);

  std::vector<Token> tokens_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace zorvik::jinja
