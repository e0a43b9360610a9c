/*
 * Parses the tokens of an expression into an Expr tree by recursive descent, one method per
 * precedence level from loosest to tightest: the if/else conditional, or, and, not, chained
 * comparisons, + and -, ~, * / // %, **, signs, and primaries with their attributes, subscripts
 * and calls, after which filters and `is` tests bind to the operand. Interior nodes pass through
 * done, which records their height, fails past kMaxNesting, and sets calls when a call lies
 * anywhere below; the renderer uses that flag to decide which operands to copy. Filters and tests
 * are looked up at parse time, and filter arguments are placed into their parameter slots ahead of
 * time. Lists made only of literals become a single literal.
 */
#include "office/jinja/expression_parser.h"

#include "office/jinja/big_integer.h"
#include "office/jinja/filters.h"
#include "office/jinja/tests.h"

namespace zorvik::jinja {

// Strings and structural tokens are named by kind rather than by their text; any other token is
// shown as its own text in quotes.
std::string describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::Text:
      return "текст";
    case TokenKind::PrintOpen:
      return "«{{»";
    case TokenKind::BlockOpen:
      return "«{%»";
    case TokenKind::Close:
      return "конец тега";
    case TokenKind::End:
      return "конец шаблона";
    case TokenKind::String:
      return "строка";
    default:
      return "«" + token.text + "»";
  }
}

ExprPtr ExpressionParser::make(ExprKind kind, Position at) {
  auto expr = std::make_unique<Expr>();
  expr->kind = kind;
  expr->position = at;
  return expr;
}

// Records the node's height once its children are in place.
ExprPtr ExpressionParser::done(ExprPtr expr) {
  int height = 0;
  // A node calls when it is a call or when any child calls, so the flag marks every ancestor of a
  // call. Null children, such as absent slice bounds or filter slots, are skipped, and a leaf gets
  // height 1.
  expr->calls = expr->kind == ExprKind::Call;
  for (const auto& kid : expr->kids) {
    if (kid) {
      height = std::max(height, kid->height);
      expr->calls = expr->calls || kid->calls;
    }
  }
  expr->height = height + 1;
  if (expr->height > kMaxNesting) fail("слишком глубокая вложенность выражения", expr->position);
  return expr;
}

ExprPtr ExpressionParser::node2(ExprKind kind, Position at, ExprPtr a, ExprPtr b) {
  auto expr = make(kind, at);
  expr->kids.push_back(std::move(a));
  expr->kids.push_back(std::move(b));
  return expr;
}

ExprPtr ExpressionParser::parse_expression(bool with_condition) {
  Level level(*this);
  ExprPtr expr = parse_or();
  // The condition follows `if` but is stored first, giving kids [condition, value, else]. A
  // missing else leaves a null slot, and since else takes a full expression, `a if b else c if d
  // else e` nests to the right.
  if (with_condition && is_name("if")) {
    Position at = take().position;
    auto cond = make(ExprKind::Cond, at);
    cond->kids.push_back(parse_or());
    cond->kids.push_back(std::move(expr));
    cond->kids.push_back(accept_name("else") ? parse_expression() : nullptr);
    return done(std::move(cond));
  }
  return expr;
}

// An expression, or several separated by commas, which make a list ("1, 2").
ExprPtr ExpressionParser::parse_tuple(bool with_condition) {
  Position at = peek().position;
  ExprPtr first = parse_expression(with_condition);
  if (!is_op(",")) return first;
  auto list = make(ExprKind::List, at);
  list->kids.push_back(std::move(first));
  while (accept_op(",")) {
    // A trailing comma before the tag's end is allowed: `1, 2,` gives a list of two.
    if (peek().kind == TokenKind::Close) break;
    list->kids.push_back(parse_expression(with_condition));
  }
  return done(std::move(list));
}

ExprPtr ExpressionParser::parse_or() {
  ExprPtr left = parse_and();
  // The loop builds left-associative nodes: `a or b or c` becomes Or(Or(a, b), c).
  while (is_name("or")) {
    Position at = take().position;
    left = done(node2(ExprKind::Or, at, std::move(left), parse_and()));
  }
  return left;
}

ExprPtr ExpressionParser::parse_and() {
  ExprPtr left = parse_not();
  while (is_name("and")) {
    Position at = take().position;
    left = done(node2(ExprKind::And, at, std::move(left), parse_not()));
  }
  return left;
}

ExprPtr ExpressionParser::parse_not() {
  // not recurses, so `not not x` nests, and its operand is a whole comparison: `not a == b`
  // negates a == b.
  if (is_name("not")) {
    Level level(*this);
    auto expr = make(ExprKind::Not, take().position);
    expr->kids.push_back(parse_not());
    return done(std::move(expr));
  }
  return parse_compare();
}

// Tokens are consumed only on a match. `not in` needs a look one token ahead so that a lone `not`
// is left in place, and any operator that is not a comparison returns nullopt without being taken.
std::optional<CompareOp> ExpressionParser::compare_op() {
  const Token& t = peek();
  if (t.kind == TokenKind::Operator) {
    static const std::pair<std::string_view, CompareOp> kOps[] = {
        {"==", CompareOp::Eq}, {"!=", CompareOp::Ne}, {"<", CompareOp::Lt},
        {"<=", CompareOp::Le}, {">", CompareOp::Gt},  {">=", CompareOp::Ge}};
    for (const auto& [text, op] : kOps) {
      if (t.text == text) {
        take();
        return op;
      }
    }
    return std::nullopt;
  }
  if (is_name("in")) {
    take();
    return CompareOp::In;
  }
  if (is_name("not") && is_name("in", 1)) {
    take();
    take();
    return CompareOp::NotIn;
  }
  return std::nullopt;
}

ExprPtr ExpressionParser::parse_compare() {
  // All chained operands share one node: `a < b <= c` gives kids [a, b, c] and ops [Lt, Le].
  Position at = peek().position;
  ExprPtr first = parse_math1();
  auto op = compare_op();
  if (!op) return first;
  auto expr = make(ExprKind::Compare, at);
  expr->kids.push_back(std::move(first));
  while (op) {
    expr->compare_ops.push_back(*op);
    expr->kids.push_back(parse_math1());
    op = compare_op();
  }
  return done(std::move(expr));
}

ExprPtr ExpressionParser::binary(BinaryOp op, Position at, ExprPtr a, ExprPtr b) {
  auto expr = node2(ExprKind::Binary, at, std::move(a), std::move(b));
  expr->op = op;
  return done(std::move(expr));
}

ExprPtr ExpressionParser::parse_math1() {
  // Concatenation binds tighter than + and -, so `a + b ~ c` is a + (b ~ c).
  ExprPtr left = parse_concat();
  while (is_op("+") || is_op("-")) {
    const Token& t = take();
    BinaryOp op = t.text == "+" ? BinaryOp::Add : BinaryOp::Sub;
    left = binary(op, t.position, std::move(left), parse_concat());
  }
  return left;
}

ExprPtr ExpressionParser::parse_concat() {
  Position at = peek().position;
  ExprPtr first = parse_math2();
  // Every `~` piece goes into a single Concat node rather than a nested chain.
  if (!is_op("~")) return first;
  auto expr = make(ExprKind::Concat, at);
  expr->kids.push_back(std::move(first));
  while (accept_op("~")) expr->kids.push_back(parse_math2());
  return done(std::move(expr));
}

ExprPtr ExpressionParser::parse_math2() {
  ExprPtr left = parse_pow();
  while (true) {
    BinaryOp op;
    if (is_op("*")) {
      op = BinaryOp::Mul;
    } else if (is_op("/")) {
      op = BinaryOp::Div;
    } else if (is_op("//")) {
      op = BinaryOp::FloorDiv;
    } else if (is_op("%")) {
      op = BinaryOp::Mod;
    } else {
      return left;
    }
    Position at = take().position;
    left = binary(op, at, std::move(left), parse_pow());
  }
}

ExprPtr ExpressionParser::parse_pow() {
  ExprPtr left = parse_unary(true);
  // Each operand is parsed with its filters, and ** groups to the left: `-2 ** 2` is (-2) ** 2 =
  // 4, `2 ** 3 ** 2` is (2 ** 3) ** 2 = 64, and `x ** y|abs` is x ** abs(y).
  while (is_op("**")) {
    Position at = take().position;
    left = binary(BinaryOp::Pow, at, std::move(left), parse_unary(true));
  }
  return left;
}

// A sign applies to the operand before any filter: "-5|abs" is abs(-5).
ExprPtr ExpressionParser::parse_unary(bool with_filters) {
  Level level(*this);
  ExprPtr expr;
  if (is_op("-") || is_op("+")) {
    const Token& t = take();
    expr = make(t.text == "-" ? ExprKind::Negate : ExprKind::Plus, t.position);
    // The signed operand is parsed without filters, so any filters that follow attach to the
    // signed node; `--x` nests two signs.
    expr->kids.push_back(parse_unary(false));
    expr = done(std::move(expr));
  } else {
    expr = parse_postfix(parse_primary());
  }
  if (with_filters) return parse_filters(std::move(expr));
  return expr;
}

// A list of literals is built once, here, rather than at every render. An empty one is
// built by each render, as the list it will fill (mutation.h).
ExprPtr ExpressionParser::fold(ExprPtr list) {
  // An empty list stays a List node, and a single non-literal item keeps the whole list unfolded.
  if (list->kids.empty()) return list;
  for (const auto& kid : list->kids) {
    if (kid->kind != ExprKind::Literal) return list;
  }
  List items;
  items.reserve(list->kids.size());
  for (auto& kid : list->kids) items.push_back(std::move(kid->value));
  return literal(Value(std::move(items)), list->position);
}

ExprPtr ExpressionParser::literal(Value value, Position at) {
  auto expr = make(ExprKind::Literal, at);
  expr->value = std::move(value);
  return expr;
}

Value ExpressionParser::int_literal(const Token& token) {
  // Tokens the lexer marks big are parsed as a BigInteger; the rest use the token's int64 value.
  return token.big ? Value::integer(*BigInteger::parse(token.text)) : Value(token.int_value);
}

ExprPtr ExpressionParser::parse_primary() {
  const Token& t = peek();
  Position at = t.position;
  switch (t.kind) {
    case TokenKind::Name: {
      std::string name = take().text;
      // Both spellings of true, false and none become literals; any other name becomes a variable
      // reference that is resolved at render time.
      if (name == "true" || name == "True") return literal(Value(true), at);
      if (name == "false" || name == "False") return literal(Value(false), at);
      if (name == "none" || name == "None") return literal(Value::none(), at);
      auto expr = make(ExprKind::Name, at);
      expr->name = std::move(name);
      return expr;
    }
    case TokenKind::String: {
      std::string text = take().text;
      while (peek().kind == TokenKind::String) text += take().text;
      return literal(Value(std::move(text)), at);
    }
    case TokenKind::Int:
      return literal(int_literal(take()), at);
    case TokenKind::Float:
      return literal(Value(take().float_value), at);
    case TokenKind::Operator:
      if (t.text == "(") {
        take();
        // `()` is an empty tuple, `(x)` only groups, and `(x,)` or `(x, y)` is a tuple. Tuples set
        // the tuple flag and, unlike square-bracket lists, are never folded.
        if (accept_op(")")) {
          auto empty = make(ExprKind::List, at);
          empty->tuple = true;
          return empty;
        }
        ExprPtr inner = parse_expression();
        if (is_op(",")) {
          auto list = make(ExprKind::List, at);
          list->kids.push_back(std::move(inner));
          while (accept_op(",")) {
            if (is_op(")")) break;
            list->kids.push_back(parse_expression());
          }
          list->tuple = true;
          inner = done(std::move(list));
        }
        expect_op(")");
        return inner;
      }
      if (t.text == "[") {
        take();
        auto list = make(ExprKind::List, at);
        // A trailing comma is allowed before ].
        while (!is_op("]")) {
          list->kids.push_back(parse_expression());
          if (!accept_op(",")) break;
        }
        expect_op("]");
        return fold(done(std::move(list)));
      }
      if (t.text == "{") {
        take();
        auto dict = make(ExprKind::Dict, at);
        // The kids alternate key and value: `{a: 1, b: 2}` gives [a, 1, b, 2], which the renderer
        // reads in pairs.
        while (!is_op("}")) {
          dict->kids.push_back(parse_expression());
          expect_op(":");
          dict->kids.push_back(parse_expression());
          if (!accept_op(",")) break;
        }
        expect_op("}");
        return done(std::move(dict));
      }
      break;
    default:
      break;
  }
  unexpected("выражение");
}

ExprPtr ExpressionParser::parse_postfix(ExprPtr expr) {
  while (true) {
    if (is_op(".")) {
      Position at = take().position;
      const Token& t = peek();
      if (t.kind == TokenKind::Name) {
        auto attr = make(ExprKind::Attr, at);
        attr->name = take().text;
        attr->kids.push_back(std::move(expr));
        expr = done(std::move(attr));
      } else if (t.kind == TokenKind::Int) {
        // A number after a dot is an index: `x.0` means x[0].
        expr = done(node2(ExprKind::Item, at, std::move(expr), literal(int_literal(take()), at)));
      } else {
        unexpected("имя после точки");
      }
    } else if (is_op("[")) {
      expr = parse_subscript(std::move(expr));
    } else if (is_op("(")) {
      expr = parse_call(std::move(expr));
    } else {
      return expr;
    }
  }
}

ExprPtr ExpressionParser::parse_subscript(ExprPtr target) {
  // A subscript has up to three parts split by colons, and any of them may be empty: `x[::2]`
  // gives parts [null, null, 2]. A third colon is not consumed, so expect_op meets it. Only a
  // subscript with no colon becomes an Item, and that one needs an index.
  Position at = take().position;  // [
  ExprPtr parts[3];
  int part = 0;
  bool slice = false;
  while (true) {
    if (!is_op(":") && !is_op("]")) parts[part] = parse_expression();
    if (is_op(":") && part < 2) {
      take();
      slice = true;
      ++part;
      continue;
    }
    break;
  }
  expect_op("]");
  if (!slice) {
    if (!parts[0]) fail("пустой индекс []", at);
    return done(node2(ExprKind::Item, at, std::move(target), std::move(parts[0])));
  }
  auto expr = make(ExprKind::Slice, at);
  expr->kids.push_back(std::move(target));
  // All three slots are pushed even when null, since the renderer reads the bounds at kids 1 to 3.
  for (auto& p : parts) expr->kids.push_back(std::move(p));
  return done(std::move(expr));
}

// Arguments in parentheses: positional ones, then name=value ones.
void ExpressionParser::parse_arguments(std::vector<ExprPtr>& positional,
                                       std::vector<std::string>& names, std::vector<ExprPtr>& named,
                                       ExprPtr* spreads) {
  expect_op("(");
  while (!is_op(")")) {
    // Spreads are allowed only when the caller passes a spreads array. Each of * and ** may appear
    // once, ** comes after *, and nothing but another spread may follow one.
    if (spreads && (is_op("*") || is_op("**"))) {
      Position at = peek().position;
      const int which = take().text == "*" ? 0 : 1;
      if (spreads[which] || (which == 0 && spreads[1]))
        fail("«*» и «**» в вызове — не больше одного раза каждое, «**» последним", at);
      spreads[which] = parse_expression();
    } else if (spreads && (spreads[0] || spreads[1])) {
      fail("аргумент после «*» или «**»", peek().position);
    } else if (peek().kind == TokenKind::Name && is_op("=", 1)) {
      names.push_back(take().text);
      take();
      named.push_back(parse_expression());
    } else {
      if (!names.empty()) fail("позиционный аргумент после именованного", peek().position);
      positional.push_back(parse_expression());
    }
    if (!accept_op(",")) break;
  }
  expect_op(")");
}

ExprPtr ExpressionParser::parse_call(ExprPtr callee) {
  Position at = peek().position;
  auto call = make(ExprKind::Call, at);
  call->kids.push_back(std::move(callee));
  std::vector<ExprPtr> positional, named;
  ExprPtr spreads[2];
  parse_arguments(positional, call->keywords, named, spreads);
  // The kids are laid out as callee, positional, named, then * and **, the order in which
  // eval_arguments reads them back from the counts and flags.
  for (auto& p : positional) call->kids.push_back(std::move(p));
  for (auto& n : named) call->kids.push_back(std::move(n));
  call->spread_positional = spreads[0] != nullptr;
  call->spread_named = spreads[1] != nullptr;
  for (auto& spread : spreads)
    if (spread) call->kids.push_back(std::move(spread));
  return done(std::move(call));
}

ExprPtr ExpressionParser::parse_filters(ExprPtr expr) {
  while (true) {
    // Filters chain left to right, so `x|a|b` is b(a(x)); a second `is` directly after a test
    // fails.
    if (is_op("|")) {
      take();
      expr = parse_filter(std::move(expr));
    } else if (is_name("is")) {
      expr = parse_test(std::move(expr));
      if (is_name("is"))
        fail("проверки нельзя записывать цепочкой: возьмите «and»", peek().position);
    } else {
      return expr;
    }
  }
}

ExprPtr ExpressionParser::parse_filter(ExprPtr input) {
  Position at = peek().position;
  std::string name = expect_identifier();
  const FilterDef* def = find_filter(name);
  if (!def) fail_unknown("неизвестный фильтр «" + name + "»", name, at);
  auto expr = make(ExprKind::Filter, at);
  expr->name = name;
  expr->filter = def;
  int count = def->param_count();
  expr->kids.push_back(std::move(input));
  // There is one slot per parameter, null until an argument fills it, so the renderer can pass the
  // arguments by position.
  expr->kids.resize(1 + static_cast<std::size_t>(count));
  if (is_op("(")) {
    std::vector<ExprPtr> positional, named;
    std::vector<std::string> names;
    parse_arguments(positional, names, named);
    // When the filter gathers keywords, its last parameter takes no positional argument, and
    // unknown names go into a Dict node built for that slot. Example: with params (a, b, rest)
    // gathering, `|f(1, c=2)` gives kids [input, 1, null, {'c': 2}].
    int positional_slots = count - (def->gathers_keywords ? 1 : 0);
    if (static_cast<int>(positional.size()) > positional_slots) {
      fail("у фильтра «" + name + "» слишком много аргументов", at);
    }
    for (std::size_t i = 0; i < positional.size(); ++i)
      expr->kids[1 + i] = std::move(positional[i]);
    ExprPtr gathered;
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto slot = std::find(def->params.begin(), def->params.begin() + positional_slots, names[i]);
      if (slot == def->params.begin() + positional_slots && def->gathers_keywords) {
        if (!gathered) gathered = make(ExprKind::Dict, at);
        gathered->kids.push_back(literal(Value(names[i]), at));
        gathered->kids.push_back(std::move(named[i]));
        continue;
      }
      // The search stops before the gathering slot, so a name found nowhere lands at
      // positional_slots, which equals count only when nothing gathers.
      if (slot == def->params.begin() + count) {
        fail("у фильтра «" + name + "» нет аргумента «" + names[i] + "»", at);
      }
      auto index = 1 + static_cast<std::size_t>(slot - def->params.begin());
      if (expr->kids[index]) fail("аргумент «" + names[i] + "» задан дважды", at);
      expr->kids[index] = std::move(named[i]);
    }
    if (gathered) expr->kids[static_cast<std::size_t>(count)] = done(std::move(gathered));
  }
  // The first `required` parameters must be filled, either by position or by name.
  for (int i = 0; i < def->required; ++i) {
    if (!expr->kids[1 + static_cast<std::size_t>(i)]) {
      fail("фильтру «" + name + "» не хватает аргумента «" +
               std::string(def->params[static_cast<std::size_t>(i)]) + "»",
           at);
    }
  }
  return done(std::move(expr));
}

// After a test name, a bare token starts the argument only if it can begin a primary. Keywords
// such as and, or and if are excluded, so they end the test instead of being read as its argument.
bool ExpressionParser::starts_argument() const {
  const Token& t = peek();
  switch (t.kind) {
    case TokenKind::Name:
      return t.text != "else" && t.text != "or" && t.text != "and" && t.text != "if" &&
             t.text != "in" && t.text != "is" && t.text != "not";
    case TokenKind::String:
    case TokenKind::Int:
    case TokenKind::Float:
      return true;
    case TokenKind::Operator:
      return t.text == "(" || t.text == "[" || t.text == "{";
    default:
      return false;
  }
}

ExprPtr ExpressionParser::parse_test(ExprPtr input) {
  take();  // is
  bool negated = accept_name("not");
  Position at = peek().position;
  std::string name = expect_identifier();
  const TestDef* def = find_test(name);
  if (!def) fail_unknown("неизвестная проверка «" + name + "»", name, at);
  auto expr = make(ExprKind::Test, at);
  expr->name = name;
  expr->test = def;
  expr->negated = negated;
  expr->kids.push_back(std::move(input));
  if (def->takes_argument) {
    if (is_op("(")) {
      std::vector<ExprPtr> positional, named;
      std::vector<std::string> names;
      parse_arguments(positional, names, named);
      if (positional.size() != 1 || !names.empty()) {
        fail("проверке «" + name + "» нужен один аргумент", at);
      }
      expr->kids.push_back(std::move(positional[0]));
    } else if (starts_argument()) {
      // Without parentheses the argument is one primary with its postfixes, so any operators and
      // filters after it are not part of it.
      expr->kids.push_back(parse_postfix(parse_primary()));
    } else {
      fail("проверке «" + name + "» нужен аргумент", at);
    }
  } else if (is_op("(")) {
    std::vector<ExprPtr> positional, named;
    std::vector<std::string> names;
    parse_arguments(positional, names, named);
    if (!positional.empty() || !names.empty()) fail("проверка «" + name + "» без аргументов", at);
  }
  return done(std::move(expr));
}

}  // namespace zorvik::jinja
