/*
 * Computes class resolution orders with the C3 merge and finds attributes along them. linearise
 * recurses through the bases and merges their orders, resolution_order starts it at depth zero,
 * and class_attribute_nodes walks the result. A class whose order cannot be built gives none, and
 * attribute search then falls back to the class alone.
 */
#include "pyinfer/protocols/class_queries.h"

#include <algorithm>

#include "pyinfer/getattr/mro.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin::class_queries {

std::optional<Value> metaclass_of(ModuleGraph&, GNode, const ContextRef&) {
    return std::nullopt;
}

std::vector<GNode> own_body_definitions(const ModuleGraph& graph, GNode cls, SymId name) {
    return scope_definitions(graph, cls, name);
}

namespace {

std::optional<std::vector<GNode>> linearise(ModuleGraph& graph, GNode cls, std::uint32_t depth) {
    // Bounds the recursion, which also ends inheritance cycles that run through several classes.
    if (depth > 100)
        return std::nullopt;
    std::vector<std::vector<GNode>> sequences;
    std::vector<GNode> direct;
    for (GNode base : class_bases(graph, cls)) {
        std::optional<Value> only = infer_only_value(graph, base, new_inference_context());
        // Each base must come down to one class other than `cls`; a single unresolved base gives
        // up the whole order.
        if (!only || only->kind() != ValueKind::NodeRef ||
            node_kind(graph, only->node()) != NodeKind::ClassDef || only->node() == cls)
            return std::nullopt;
        std::optional<std::vector<GNode>> order = linearise(graph, only->node(), depth + 1);
        if (!order)
            return std::nullopt;
        sequences.push_back(std::move(*order));
        direct.push_back(only->node());
    }
    // A class without bases derives from object implicitly. object itself is exempt, so its order
    // is just itself.
    const GNode object = (*well_known_builtins(graph))[WellKnown::Object];
    if (direct.empty() && cls != object)
        sequences.push_back({object}), direct.push_back(object);
    // Keeps the bases in the order they are written.
    sequences.push_back(direct);
    std::vector<GNode> out{cls};
    for (;;) {
        // Must run first in each round, since front() and begin() + 1 below need non-empty lists.
        std::erase_if(sequences, [](const std::vector<GNode>& s) { return s.empty(); });
        if (sequences.empty())
            return out;
        std::optional<GNode> head;
        for (const std::vector<GNode>& s : sequences) {
            const GNode candidate = s.front();
            bool in_tail = false;
            for (const std::vector<GNode>& t : sequences)
                in_tail = in_tail || std::find(t.begin() + 1, t.end(), candidate) != t.end();
            // A class still in some tail has to wait. For D(B, C) with B(A) and C(A), A waits
            // behind C, giving D, B, C, A, object.
            if (!in_tail) {
                head = candidate;
                break;
            }
        }
        // The orders contradict each other, as with a base listed twice.
        if (!head)
            return std::nullopt;
        out.push_back(*head);
        for (std::vector<GNode>& s : sequences)
            if (s.front() == *head)
                s.erase(s.begin());
    }
}

} // namespace

std::optional<std::vector<GNode>> resolution_order(ModuleGraph& graph, GNode cls) {
    return linearise(graph, cls, 0);
}

std::vector<GNode> class_attribute_nodes(ModuleGraph& graph, GNode cls, SymId name) {
    std::vector<GNode> order = resolution_order(graph, cls).value_or(std::vector<GNode>{cls});
    // The nearest class that binds the name wins, and all its definitions are returned.
    for (GNode k : order)
        if (std::vector<GNode> defs = own_body_definitions(graph, k, name); !defs.empty())
            return defs;
    return {};
}

} // namespace vexorin::class_queries
