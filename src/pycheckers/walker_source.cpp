// The walk's view of a single parsed module.
#include "pycheckers/walker.h"

#include "platform/fatal.h"

namespace vexorin {

// `m_` is the one id with a tree here; `parent` and `scope_binds` go through this check too.
const Tree& TreeWalkSource::tree(ModId m) const {
    if (m != m_)
        internal_error("module " + std::to_string(m) + " outside a one-tree walk");
    return tree_;
}

std::optional<GNode> TreeWalkSource::parent(ModId m, NodeId n) const {
    NodeId p = tree(m).node(n).parent;
    // Node 0 and a self-parented node have no parent; otherwise a self-parented node of no scope
    // kind would keep `scope` looping.
    if (p == n || n == 0)
        return std::nullopt;
    return GNode{m, p};
}

// The climb starts at `n` itself: a lambda is its own scope, and a name in its body yields the
// lambda, not the function around it.
GNode TreeWalkSource::scope(ModId m, NodeId n) const {
    for (;;) {
        switch (node(m, n).kind) {
        case NodeKind::Module:
        case NodeKind::FunctionDef:
        case NodeKind::AsyncFunctionDef:
        case NodeKind::ClassDef:
        case NodeKind::Lambda:
        case NodeKind::ListComp:
        case NodeKind::SetComp:
        case NodeKind::DictComp:
        case NodeKind::GeneratorExp:
            return {m, n};
        default:
            break;
        }
        std::optional<GNode> up = parent(m, n);
        if (!up)
            return {m, n};
        n = up->n;
    }
}

bool TreeWalkSource::scope_binds(GNode scope, std::string_view name) const {
    const Tree& t = tree(scope.m);
    // Locals are keyed by atom, so a name without an atom, or a scope without an entry, counts as
    // unbound.
    auto atom = t.atoms.index.find(std::string(name));
    auto locals = t.scope_locals.find(scope.n);
    return atom != t.atoms.index.end() && locals != t.scope_locals.end() &&
           locals->second.contains(atom->second);
}

} // namespace vexorin
