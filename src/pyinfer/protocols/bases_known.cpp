/*
 * Decides by recursion over base classes whether every base of a class resolves to another class
 * whose own bases resolve too. Both entry points look in the shared memo first, stop at the first
 * base that fails, and store the verdict before returning. One bounds the recursion by depth, the
 * other by the set of classes on the current chain.
 */
#include "pyinfer/protocols/bases_known.h"

#include <unordered_set>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

namespace {

std::optional<bool> memoised(const ModuleGraph& graph, GNode cls) {
    auto memo = graph.protocols.bases_known_memo.read();
    auto hit = memo->find(cls);
    return hit == memo->end() ? std::nullopt : std::optional<bool>(hit->second);
}

void memoise(ModuleGraph& graph, GNode cls, bool known) {
    graph.protocols.bases_known_memo.write()->insert_or_assign(cls, known);
}

// `deciding` holds the classes whose answer is being worked out along this chain of
// bases: meeting one again means a cycle, and every class on it or leading to it is
// not known.
bool known_without_cycle(ModuleGraph& graph, GNode cls, BaseValue base_value,
                         std::unordered_set<GNode, FxHash>& deciding) {
    if (std::optional<bool> hit = memoised(graph, cls))
        return *hit;
    // This false is not memoised here: the class is still being decided further up the chain, and
    // its own frame stores the verdict as the recursion unwinds.
    if (!deciding.insert(cls).second)
        return false;
    bool known = true;
    for (GNode base : class_bases(graph, cls)) {
        std::optional<Value> v = base_value(base);
        known = v && v->kind() == ValueKind::NodeRef &&
                node_kind(graph, v->node()) == NodeKind::ClassDef && !(v->node() == cls) &&
                known_without_cycle(graph, v->node(), base_value, deciding);
        if (!known)
            break;
    }
    // Leaves only the current chain in the set, so a class shared by two bases is not taken for a
    // cycle.
    deciding.erase(cls);
    memoise(graph, cls, known);
    return known;
}

} // namespace

bool class_bases_known(ModuleGraph& graph, GNode cls, std::uint32_t depth) {
    if (std::optional<bool> hit = memoised(graph, cls))
        return *hit;
    // Also ends a cycle: no class on it is memoised until its call returns, so the depth grows to
    // 51 and false passes back up to each caller.
    bool known = depth <= 50;
    if (known) {
        for (GNode base : class_bases(graph, cls)) {
            std::optional<Value> only = infer_only_value(graph, base, new_inference_context(graph));
            known = only && only->kind() == ValueKind::NodeRef && only->node() != cls &&
                    node_kind(graph, only->node()) == NodeKind::ClassDef &&
                    class_bases_known(graph, only->node(), depth + 1);
            if (!known)
                break;
        }
    }
    memoise(graph, cls, known);
    return known;
}

bool class_bases_known_acyclic(ModuleGraph& graph, GNode cls, BaseValue base_value) {
    std::unordered_set<GNode, FxHash> deciding;
    return known_without_cycle(graph, cls, base_value, deciding);
}

} // namespace vexorin
