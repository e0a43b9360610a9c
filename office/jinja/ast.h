// The parsed form of a template: statements holding expressions.
//
// The tree is built once by the parser and only read afterwards, so one tree may be
// rendered by several threads at once. Every node keeps its position for error messages
// and its height, which the parser bounds so that evaluating or destroying a tree never
// recurses deeper than that bound.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/jinja/template.h"
#include "office/jinja/value.h"

namespace zorvik::jinja {

struct FilterDef;
struct TestDef;

enum class ExprKind {
  Literal,  // value
  List,     // kids: the items
  Dict,     // kids: key, value, key, value ...
  Name,     // name
  Attr,     // kids[0].name
  Item,     // kids[0][kids[1]]
  Slice,    // kids[0][kids[1]:kids[2]:kids[3]], absent parts null
  Negate,   // -kids[0]
  Plus,     // +kids[0]
  Not,      // not kids[0]
  Binary,   // kids[0] op kids[1]
  Concat,   // kids joined as text (~)
  And,      // kids[0] and kids[1]
  Or,       // kids[0] or kids[1]
  Compare,  // kids[0] ops[0] kids[1] ops[1] kids[2] ...
  Cond,     // kids[1] if kids[0] else kids[2] (kids[2] may be null)
  Filter,   // filter(kids[0], params...): kids[1 + i] is parameter i or null
  Test,     // test(kids[0], kids[1]?), negated when `negated`
  Call,     // kids[0](kids[1..]); keyword arguments after the positional ones, named by
            // `keywords`; then *args and **kwargs when `spread_positional`, `spread_named`
};

enum class BinaryOp { Add, Sub, Mul, Div, FloorDiv, Mod, Pow };
enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge, In, NotIn };

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  ExprKind kind = ExprKind::Literal;
  Position position;
  int height = 1;
  Value value;                         // Literal
  std::string name;                    // Name, Attr, Filter, Test, Call (method name)
  BinaryOp op = BinaryOp::Add;         // Binary
  std::vector<CompareOp> compare_ops;  // Compare
  std::vector<ExprPtr> kids;
  std::vector<std::string> keywords;  // Call: names of the trailing keyword arguments
  const FilterDef* filter = nullptr;  // Filter
  const TestDef* test = nullptr;      // Test
  bool negated = false;               // Test
  bool spread_positional = false;     // Call: "*expr" adds the items of a list
  bool spread_named = false;          // Call: "**expr" adds the entries of an object
  bool tuple = false;                 // List: written as a tuple in parentheses ("(a, b)")
  // The node or one below it calls something (a macro may run and add variables).
  bool calls = false;
};

struct Node;
using Body = std::vector<Node>;

enum class NodeKind {
  Text,         // text
  Print,        // {{ expr }}
  If,           // conditions[i] -> bodies[i]; bodies may hold one more: the else branch
  For,          // for targets in expr [if condition] [recursive]: bodies[0], else bodies[1]
  Set,          // set targets = expr, or set targets[0].attribute = expr
  SetBlock,     // {% set targets[0] [| filters] %}bodies[0]{% endset %}: the text of the body,
                // filtered by expr (reading kBlockText) when there are filters
  Macro,        // {% macro %}: binds macro->name to the macro
  CallBlock,    // {% call(macro->params) expr %}macro->body{% endcall %}: expr gets `caller`
  With,         // {% with targets[i] = conditions[i] %}bodies[0]: a scope of its own
  FilterBlock,  // {% filter ... %}bodies[0]: expr filters the body's text, read as kBlockText
  Block,        // {% block targets[0] %}bodies[0]: rendered in place, in a scope of its own
  AutoEscape,   // {% autoescape expr %}bodies[0]: printed values escaped while expr is true
  Break,        // {% break %}: ends the innermost loop
  Continue,     // {% continue %}: goes on with the innermost loop's next pass
  Do,           // {% do expr %}: evaluates expr for what it does, printing nothing
};

// The name under which a filter block's expression reads the text of its body. No
// identifier can spell it.
inline constexpr std::string_view kBlockText = " text";

// A macro, or the body of a call block (named "caller"). A parameter without a default
// has a null entry in `defaults`. Whether the body reads `varargs` and `kwargs` decides
// whether extra arguments are accepted.
struct MacroDef {
  std::string name;
  Position position;
  std::vector<std::string> params;
  std::vector<ExprPtr> defaults;
  Body body;
  bool takes_varargs = false;
  bool takes_kwargs = false;
};

// Whether a name is read anywhere in `body` (nested macros included).
bool body_reads(const Body& body, std::string_view name);

struct Node {
  NodeKind kind = NodeKind::Text;
  Position position;
  std::string text;
  ExprPtr expr;
  ExprPtr condition;
  std::vector<ExprPtr> conditions;
  std::vector<Body> bodies;
  std::vector<std::string> targets;
  std::string attribute;
  bool unpack = false;              // For/Set: the targets were written as a tuple ("k, v")
  bool recursive = false;           // For: the body may call loop(items) to run itself on items
  std::unique_ptr<MacroDef> macro;  // Macro, CallBlock
};

struct Template::Tree {
  Body body;
};

}  // namespace zorvik::jinja
