// Template::undeclared_names(): a walk over the tree that tracks which names the
// template binds itself.
#include <algorithm>
#include <set>

#include "office/jinja/ast.h"
#include "office/jinja/template.h"

namespace zorvik::jinja {
namespace {

class NameWalker {
 public:
  std::vector<std::string> found;

  void body(const Body& nodes) {
    for (const Node& node : nodes) statement(node);
  }

 private:
  std::vector<std::set<std::string>> scopes_{1};
  std::set<std::string> seen_;

  bool bound(const std::string& name) const {
    return std::any_of(scopes_.begin(), scopes_.end(),
                       [&](const auto& scope) { return scope.count(name) > 0; });
  }
  void bind(const std::string& name) { scopes_.back().insert(name); }

  void use(const std::string& name) {
    if (bound(name) || !seen_.insert(name).second) return;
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

  void statement(const Node& node) {
    switch (node.kind) {
      case NodeKind::Text:
        return;
      case NodeKind::Print:
        expr(node.expr.get());
        return;
      case NodeKind::If:
        for (const ExprPtr& condition : node.conditions) expr(condition.get());
        for (const Body& branch : node.bodies) body(branch);  // if opens no scope
        return;
      case NodeKind::For: {
        expr(node.expr.get());
        std::vector<std::string> names = node.targets;
        names.push_back("loop");
        scopes_.emplace_back(names.begin(), names.end());
        expr(node.condition.get());
        if (!node.bodies.empty()) body(node.bodies[0]);
        scopes_.pop_back();
        if (node.bodies.size() > 1) scoped_body(node.bodies[1], {});
        return;
      }
      case NodeKind::Set:
        expr(node.expr.get());
        if (!node.attribute.empty()) {
          for (const std::string& target : node.targets) use(target);
          return;
        }
        for (const std::string& target : node.targets) bind(target);
        return;
      case NodeKind::SetBlock:
        if (!node.bodies.empty()) scoped_body(node.bodies[0], {});
        for (const std::string& target : node.targets) bind(target);
        return;
    }
  }
};

}  // namespace

std::vector<std::string> Template::undeclared_names() const {
  if (!tree_) return {};
  NameWalker walker;
  walker.body(tree_->body);
  return std::move(walker.found);
}

}  // namespace zorvik::jinja
