// Template::undeclared_names(): a walk over the tree that tracks which names the
// template binds itself.
#include <algorithm>
#include <set>

#include "office/jinja/ast.h"
#include "office/jinja/template.h"

namespace zorvik::jinja {
namespace {

// True when any Name node in the tree, the root included, has this name; a null expression reads
// nothing. Scopes are ignored, so a name shadowed by a parameter still counts.
bool expr_reads(const Expr* e, std::string_view name) {
  if (!e) return false;
  if (e->kind == ExprKind::Name && e->name == name) return true;
  return std::any_of(e->kids.begin(), e->kids.end(),
                     [&](const ExprPtr& kid) { return expr_reads(kid.get(), name); });
}

// Covers every expression and body of a statement, including a macro's or call block's defaults
// and body. A read inside a nested macro therefore counts for the node that encloses it.
bool node_reads(const Node& node, std::string_view name) {
  if (expr_reads(node.expr.get(), name) || expr_reads(node.condition.get(), name)) return true;
  for (const ExprPtr& e : node.conditions) {
    if (expr_reads(e.get(), name)) return true;
  }
  for (const Body& body : node.bodies) {
    if (body_reads(body, name)) return true;
  }
  if (node.macro) {
    for (const ExprPtr& e : node.macro->defaults) {
      if (expr_reads(e.get(), name)) return true;
    }
    if (body_reads(node.macro->body, name)) return true;
  }
  return false;
}

// Collects the names the template reads while no enclosing scope binds them, each once, in order
// of first read.
class NameWalker {
 public:
  std::vector<std::string> found;

  // A macro's body reads its names when it is called, so it is walked once the body
  // around its definition is, with the names that body bound by then.
  void body(const Body& nodes) {
    // Macros defined directly in this body. The pointer pushed below lets statement() add to the
    // innermost list; it is popped before the walk, and each macro body's own body() call pushes
    // its own list.
    std::vector<const MacroDef*> deferred;
    deferred_.push_back(&deferred);
    for (const Node& node : nodes) statement(node);
    deferred_.pop_back();
    // scopes_ still holds what this body bound. In {% macro m() %}{{ x }}{% endmacro %}{% set x =
    // 1 %}, x inside m is therefore bound and not reported.
    for (const MacroDef* macro : deferred) macro_body(*macro, {});
  }

 private:
  // Innermost scope last. It starts with the top-level scope, so bind() always has a scope to
  // insert into.
  std::vector<std::set<std::string>> scopes_{1};
  // Names already reported, so found lists each name once.
  std::set<std::string> seen_;
  std::vector<std::vector<const MacroDef*>*> deferred_;

  bool bound(const std::string& name) const {
    return std::any_of(scopes_.begin(), scopes_.end(),
                       [&](const auto& scope) { return scope.count(name) > 0; });
  }
  void bind(const std::string& name) { scopes_.back().insert(name); }

  void use(const std::string& name) {
    // bound() is checked before seen_ is touched, so a bound read marks nothing. In {% for x in xs
    // %}{{ x }}{% endfor %}{{ x }}, the second x is still reported. kBlockText is never reported.
    if (name == kBlockText || bound(name) || !seen_.insert(name).second) return;
    found.push_back(name);
  }

  void expr(const Expr* e) {
    if (!e) return;
    if (e->kind == ExprKind::Name) {
      use(e->name);
      return;
    }
    if (e->kind == ExprKind::Call && e->kids[0] && e->kids[0]->kind == ExprKind::Name) {
      // A name called as a function is a built-in (range(), dict(), …), or a macro.
      const std::string& callee = e->kids[0]->name;
      // An unbound callee is not reported; only the arguments, kids[1] onward, are walked.
      if (bound(callee)) use(callee);
      for (std::size_t i = 1; i < e->kids.size(); ++i) expr(e->kids[i].get());
      return;
    }
    for (const ExprPtr& kid : e->kids) expr(kid.get());
  }

  void scoped_body(const Body& nodes, const std::vector<std::string>& names) {
    scopes_.emplace_back(names.begin(), names.end());
    body(nodes);
    scopes_.pop_back();
  }

  // The parameters, their defaults and the body, in a scope that also binds the names
  // every macro has (caller, varargs, kwargs) and `extra` (the loop of a call block).
  void macro_body(const MacroDef& macro, const std::vector<std::string>& extra) {
    std::vector<std::string> names = macro.params;
    names.insert(names.end(), {"caller", "varargs", "kwargs"});
    names.insert(names.end(), extra.begin(), extra.end());
    scopes_.emplace_back(names.begin(), names.end());
    // Defaults are walked inside the macro's scope, so a default naming a parameter is not
    // reported.
    for (const ExprPtr& e : macro.defaults) expr(e.get());
    body(macro.body);
    scopes_.pop_back();
  }

  void statement(const Node& node) {
    switch (node.kind) {
      case NodeKind::Text:
        return;
      case NodeKind::Print:
      case NodeKind::Do:
        expr(node.expr.get());
        return;
      case NodeKind::Break:
      case NodeKind::Continue:
        return;
      case NodeKind::If:
        // A name set inside a branch binds in the enclosing scope and stays bound after endif.
        for (const ExprPtr& condition : node.conditions) expr(condition.get());
        for (const Body& branch : node.bodies) body(branch);  // if opens no scope
        return;
      case NodeKind::For: {
        // The iterable is walked before the targets are bound, so in {% for x in x %} the second x
        // is reported.
        expr(node.expr.get());
        std::vector<std::string> names = node.targets;
        names.push_back("loop");
        scopes_.emplace_back(names.begin(), names.end());
        expr(node.condition.get());
        if (!node.bodies.empty()) body(node.bodies[0]);
        scopes_.pop_back();
        // The else body, bodies[1], is outside the loop scope, so the targets and loop are unbound
        // there.
        if (node.bodies.size() > 1) scoped_body(node.bodies[1], {});
        return;
      }
      case NodeKind::Set:
        expr(node.expr.get());
        // {% set ns.attr = ... %} writes into an existing object, so its name is read, not bound.
        if (!node.attribute.empty()) {
          for (const std::string& target : node.targets) use(target);
          return;
        }
        for (const std::string& target : node.targets) bind(target);
        return;
      case NodeKind::SetBlock:
        // The filters and body are walked before the target is bound.
        expr(node.expr.get());
        if (!node.bodies.empty()) scoped_body(node.bodies[0], {});
        for (const std::string& target : node.targets) bind(target);
        return;
      case NodeKind::Macro:
        // The name is bound at once; the body waits until the enclosing body ends.
        bind(node.macro->name);
        deferred_.back()->push_back(node.macro.get());
        return;
      case NodeKind::CallBlock:
        expr(node.expr.get());
        // Unlike a macro, the caller body is walked at once, right after the call it is passed to.
        macro_body(*node.macro, {});
        return;
      case NodeKind::With:
        // Values are walked in the outer scope, before their names are bound.
        for (const ExprPtr& value : node.conditions) expr(value.get());
        scoped_body(node.bodies[0], node.targets);
        return;
      case NodeKind::FilterBlock:
      case NodeKind::Block:
      case NodeKind::AutoEscape:
        // Block nodes carry no expression, and expr() returns on null.
        expr(node.expr.get());
        scoped_body(node.bodies[0], {});
        return;
    }
  }
};

}  // namespace

bool body_reads(const Body& body, std::string_view name) {
  return std::any_of(body.begin(), body.end(),
                     [&](const Node& node) { return node_reads(node, name); });
}

std::vector<std::string> Template::undeclared_names() const {
  // A template without a tree reads no names.
  if (!tree_) return {};
  NameWalker walker;
  walker.body(tree_->body);
  return std::move(walker.found);
}

}  // namespace zorvik::jinja
