/*
 * Builds the statement tree of a template from the tokens that tokenize produces. parse_body is
 * the central loop. It collects text, print nodes and statements until a block tag named in its
 * stop list, takes that tag's name into found, and leaves the rest of the tag to its caller. Each
 * statement parser consumes its tag name, reads its header and parses one body per section. It
 * then closes the end tag with expect_close. loops_ counts the for bodies open around the current
 * statement: it rejects break and continue outside a loop, and it is cleared inside macro and call
 * bodies. parse_tree wraps the finished body in a shared Tree.
 */
#include "office/jinja/parser.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "office/jinja/expression_parser.h"

namespace zorvik::jinja {
namespace {

// The statements of the template language; expressions come from the base class.
class Parser : public ExpressionParser {
 public:
  using ExpressionParser::ExpressionParser;

  Body parse_template() {
    std::string found;
    return parse_body({}, found, nullptr);
  }

 private:
  // Incremented only around a for loop's main body and zeroed inside macro bodies.
  int loops_ = 0;  // for blocks open around the statement being parsed

  // Parses nodes until a block tag named in `stop` (left after its name, in `found`) or
  // the end of the template, which is allowed only at the top.
  struct Opener {
    std::string_view tag;
    Position position;
  };

  Body parse_body(std::initializer_list<std::string_view> stop, std::string& found,
                  const Opener* opened_by) {
    // Held for the whole call, so it spans every statement nested in this body.
    Level level(*this);
    Body body;
    while (true) {
      const Token& t = peek();
      switch (t.kind) {
        case TokenKind::End:
          // Each caller puts its end tag last in stop, so the message names the tag that closes
          // the opener.
          if (opened_by) {
            fail("блок «" + std::string(opened_by->tag) + "» не закрыт: нет {% " +
                     std::string(*(stop.end() - 1)) + " %}",
                 opened_by->position);
          }
          return body;
        case TokenKind::Text: {
          Node node;
          node.kind = NodeKind::Text;
          node.position = t.position;
          node.text = take().text;
          body.push_back(std::move(node));
          break;
        }
        case TokenKind::PrintOpen: {
          Node node;
          node.kind = NodeKind::Print;
          node.position = take().position;
          node.expr = parse_expression();
          expect_close();
          body.push_back(std::move(node));
          break;
        }
        case TokenKind::BlockOpen: {
          Position at = take().position;
          if (peek().kind != TokenKind::Name) unexpected("имя тега");
          const Token& name_token = peek();
          const std::string& name = name_token.text;
          // Only the stop tag's name is taken. Any other end or middle tag goes to
          // parse_statement, which rejects it as stray.
          if (std::find(stop.begin(), stop.end(), name) != stop.end()) {
            found = take().text;
            return body;
          }
          body.push_back(parse_statement(name_token, at));
          break;
        }
        default:
          unexpected("текст или тег");
      }
    }
  }

  Node parse_statement(const Token& name_token, Position at) {
    const std::string& name = name_token.text;
    if (name == "if") return parse_if(at);
    if (name == "for") return parse_for(at);
    if (name == "set") return parse_set(at);
    if (name == "macro") return parse_macro(at);
    if (name == "call") return parse_call_block(at);
    if (name == "with") return parse_with(at);
    if (name == "filter") return parse_filter_block(at);
    if (name == "block") return parse_block(at);
    if (name == "autoescape") return parse_autoescape(at);
    if (name == "break" || name == "continue") {
      // Checked before the name is consumed, so the error points at the tag name.
      if (loops_ == 0) fail("тег {% " + name + " %} вне цикла", name_token.position);
      take();
      expect_close();
      return node_at(name == "break" ? NodeKind::Break : NodeKind::Continue, at);
    }
    if (name == "do") {
      take();
      Node node = node_at(NodeKind::Do, at);
      node.expr = parse_tuple();
      expect_close();
      return node;
    }
    // Tags that read other files get their own error instead of the unknown-tag one.
    static constexpr std::string_view kOtherFiles[] = {"include", "extends", "import", "from"};
    if (std::find(std::begin(kOtherFiles), std::end(kOtherFiles), name) != std::end(kOtherFiles)) {
      fail("тег {% " + name + " %} не поддерживается: шаблон не может читать другие файлы",
           name_token.position);
    }
    // A closing or middle tag that reaches here closes no open block, since an open block would
    // have stopped on it. {% endif %} at the top level is one example.
    static constexpr std::string_view kInner[] = {
        "elif",     "else",    "endif",   "endfor",    "endset",   "endraw",
        "endmacro", "endcall", "endwith", "endfilter", "endblock", "endautoescape"};
    if (std::find(std::begin(kInner), std::end(kInner), name) != std::end(kInner)) {
      fail("неуместный тег {% " + name + " %}", name_token.position);
    }
    fail_unknown("неизвестный тег {% " + name + " %}", name, name_token.position);
  }

  // The body of a tag that one end tag closes, up to that end tag's name; the caller takes
  // what may follow the name and the closing "%}".
  Body parse_body_until(std::string_view end_tag, const Opener& opener) {
    std::string found;
    return parse_body({end_tag}, found, &opener);
  }

  // A statement's node of `kind` at `at`.
  static Node node_at(NodeKind kind, Position at) {
    Node node;
    node.kind = kind;
    node.position = at;
    return node;
  }

  // conditions[i] guards bodies[i], and an extra last body is the else. if/elif/else gives two
  // conditions and three bodies.
  Node parse_if(Position at) {
    take();
    const Opener opener{"if", at};
    Node node = node_at(NodeKind::If, at);
    std::string found;
    node.conditions.push_back(parse_expression());
    expect_close();
    node.bodies.push_back(parse_body({"elif", "else", "endif"}, found, &opener));
    // parse_body has taken the elif name, so its condition follows directly.
    while (found == "elif") {
      node.conditions.push_back(parse_expression());
      expect_close();
      node.bodies.push_back(parse_body({"elif", "else", "endif"}, found, &opener));
    }
    if (found == "else") {
      expect_close();
      // After else only endif stops the body, so a second else is rejected as stray.
      node.bodies.push_back(parse_body({"endif"}, found, &opener));
    }
    // Closes the endif tag, whichever section ended last.
    expect_close();
    return node;
  }

  // A name a set or a for block assigns: never a constant, nor `loop` for a loop.
  std::string assigned_name(bool in_loop) {
    Position at = peek().position;
    std::string name = expect_identifier();
    static constexpr std::string_view kConstants[] = {"true", "false", "none",
                                                      "True", "False", "None"};
    if (std::find(std::begin(kConstants), std::end(kConstants), name) != std::end(kConstants))
      fail("нельзя присвоить значение константе «" + name + "»", at);
    if (in_loop && name == "loop")
      fail("«loop» — служебная переменная цикла, ей нельзя присвоить значение", at);
    return name;
  }

  // unpack is set for two or more names or for any parenthesised list. A comma followed by
  // something other than a name ends the list.
  std::vector<std::string> parse_targets(bool& unpack, bool in_loop = false) {
    std::vector<std::string> targets;
    bool parenthesised = accept_op("(");
    targets.push_back(assigned_name(in_loop));
    while (accept_op(",")) {
      if (peek().kind != TokenKind::Name) break;
      targets.push_back(assigned_name(in_loop));
    }
    if (parenthesised) expect_op(")");
    unpack = targets.size() > 1 || parenthesised;
    return targets;
  }

  Node parse_for(Position at) {
    take();
    const Opener opener{"for", at};
    Node node = node_at(NodeKind::For, at);
    // Loop targets may not be named loop.
    node.targets = parse_targets(node.unpack, true);
    if (!accept_name("in")) unexpected("«in»");
    node.expr = parse_tuple(false);
    if (accept_name("if")) node.condition = parse_expression();
    node.recursive = accept_name("recursive");
    expect_close();
    std::string found;
    // Only the main body counts as inside the loop. The else body runs when nothing was iterated,
    // so break there needs an outer loop.
    ++loops_;
    node.bodies.push_back(parse_body({"else", "endfor"}, found, &opener));
    --loops_;
    if (found == "else") {
      expect_close();
      node.bodies.push_back(parse_body({"endfor"}, found, &opener));
    }
    expect_close();
    return node;
  }

  Node parse_set(Position at) {
    take();
    const Opener opener{"set", at};
    Node node;
    node.position = at;
    // Inside any loop, set may not assign loop.
    node.targets = parse_targets(node.unpack, loops_ > 0);
    // The attribute form takes exactly one plain target, as in {% set ns.count = 1 %}.
    if (!node.unpack && is_op(".")) {
      take();
      node.attribute = expect_identifier();
    }
    if (accept_op("=")) {
      node.kind = NodeKind::Set;
      node.expr = parse_tuple();
      expect_close();
      return node;
    }
    // Without "=", this is a block set. That form takes a single plain name and optional filters
    // applied to the captured text.
    if (node.unpack || !node.attribute.empty()) unexpected("«=»");
    node.kind = NodeKind::SetBlock;
    if (accept_op("|")) node.expr = parse_block_filters();
    expect_close();
    node.bodies.push_back(parse_body_until("endset", opener));
    expect_close();
    return node;
  }

  // "(a, b=default, ...)" of a macro or a call block.
  void parse_parameters(MacroDef& def) {
    expect_op("(");
    while (!is_op(")")) {
      Position at = peek().position;
      std::string param = expect_identifier();
      if (std::find(def.params.begin(), def.params.end(), param) != def.params.end()) {
        fail("параметр «" + param + "» повторяется", at);
      }
      if (accept_op("=")) {
        def.params.push_back(std::move(param));
        def.defaults.push_back(parse_expression());
      } else {
        def.params.push_back(std::move(param));
        // A parameter without a default may not follow one that has a default: (a=1, b) fails at
        // b.
        if (!def.defaults.empty() && def.defaults.back()) {
          fail("параметр без значения по умолчанию после параметра со значением", at);
        }
        def.defaults.push_back(nullptr);
      }
      if (!accept_op(",")) break;
    }
    expect_op(")");
  }

  // The body of a macro or a call block up to its end tag.
  void parse_macro_body(MacroDef& def, std::string_view tag, std::string_view end_tag,
                        Position at) {
    const Opener opener{tag, at};
    // A loop around the definition is not the body's: break and continue stay inside.
    const int loops = std::exchange(loops_, 0);
    def.body = parse_body_until(end_tag, opener);
    loops_ = loops;
    expect_close();
    // A body that calls `caller` gets it from a call block, unless the caller passes none.
    const auto caller = std::find(def.params.begin(), def.params.end(), "caller");
    // A caller parameter without a default is allowed only if the body never reads caller.
    if (caller != def.params.end() && !def.defaults[caller - def.params.begin()] &&
        body_reads(def.body, "caller"))
      fail("параметр «caller» макроса может быть только со значением по умолчанию", at);
    // body_reads also looks into nested macro bodies and ignores shadowing, so any mention of
    // these names sets the flags.
    def.takes_varargs = body_reads(def.body, "varargs");
    def.takes_kwargs = body_reads(def.body, "kwargs");
  }

  Node parse_macro(Position at) {
    take();
    Node node;
    node.kind = NodeKind::Macro;
    node.position = at;
    node.macro = std::make_unique<MacroDef>();
    node.macro->position = at;
    node.macro->name = expect_identifier();
    parse_parameters(*node.macro);
    expect_close();
    parse_macro_body(*node.macro, "macro", "endmacro", at);
    return node;
  }

  Node parse_call_block(Position at) {
    take();
    Node node;
    node.kind = NodeKind::CallBlock;
    node.position = at;
    node.macro = std::make_unique<MacroDef>();
    // The body becomes a macro named caller, and the called macro receives it.
    node.macro->name = "caller";
    node.macro->position = at;
    // Optional parameters come before the call: {% call(item) list_items(xs) %}.
    if (is_op("(")) parse_parameters(*node.macro);
    Position call_at = peek().position;
    node.expr = parse_expression();
    // Only a call expression is accepted after the tag.
    if (node.expr->kind != ExprKind::Call)
      fail("после {% call %} ожидается вызов макроса", call_at);
    expect_close();
    parse_macro_body(*node.macro, "call", "endcall", at);
    return node;
  }

  Node parse_with(Position at) {
    take();
    const Opener opener{"with", at};
    Node node = node_at(NodeKind::With, at);
    // targets[i] is assigned conditions[i]. {% with %} with no assignments is accepted, and so is
    // a trailing comma.
    while (peek().kind != TokenKind::Close) {
      node.targets.push_back(expect_identifier());
      expect_op("=");
      node.conditions.push_back(parse_expression());
      if (!accept_op(",")) break;
    }
    expect_close();
    node.bodies.push_back(parse_body_until("endwith", opener));
    expect_close();
    return node;
  }

  // "f(x)|g" of a filter block or a set block: the filters applied to kBlockText.
  ExprPtr parse_block_filters() {
    // The chain's first input is a Name expression carrying kBlockText, which stands for the
    // block's rendered text. undeclared_names never reports that name.
    auto text = make(ExprKind::Name, peek().position);
    text->name = std::string(kBlockText);
    ExprPtr expr = parse_filter(std::move(text));
    while (accept_op("|")) expr = parse_filter(std::move(expr));
    return expr;
  }

  Node parse_filter_block(Position at) {
    take();
    const Opener opener{"filter", at};
    Node node = node_at(NodeKind::FilterBlock, at);
    node.expr = parse_block_filters();
    expect_close();
    node.bodies.push_back(parse_body_until("endfilter", opener));
    expect_close();
    return node;
  }

  Node parse_block(Position at) {
    take();
    const Opener opener{"block", at};
    Node node = node_at(NodeKind::Block, at);
    node.targets.push_back(expect_identifier());
    // scoped and required are accepted and ignored.
    accept_name("scoped");
    accept_name("required");
    expect_close();
    node.bodies.push_back(parse_body_until("endblock", opener));
    // {% endblock %} may repeat the block's name; a different name fails.
    if (peek().kind == TokenKind::Name) {
      Position name_at = peek().position;
      if (take().text != node.targets[0]) {
        fail("{% endblock %} закрывает другой блок, а не «" + node.targets[0] + "»", name_at);
      }
    }
    expect_close();
    return node;
  }

  Node parse_autoescape(Position at) {
    take();
    const Opener opener{"autoescape", at};
    Node node = node_at(NodeKind::AutoEscape, at);
    node.expr = parse_expression();
    expect_close();
    node.bodies.push_back(parse_body_until("endautoescape", opener));
    expect_close();
    return node;
  }
};

}  // namespace

std::shared_ptr<const Template::Tree> parse_tree(std::string_view source) {
  auto tree = std::make_shared<Template::Tree>();
  // The whole source is tokenized before parsing starts.
  tree->body = Parser(tokenize(source)).parse_template();
  return tree;
}

}  // namespace zorvik::jinja
