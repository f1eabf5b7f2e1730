/*
 * Finds the metaclass of a class and sorts classes into the three type texts. `find_metaclass`
 * asks for the class's own declaration first and then recurses through the ancestors, with one
 * visited set for the whole search. The type text is a separate question: `class_is_metaclass`
 * follows base values until one decides, and `compute_class_type_text` adds the exception test and
 * memoises the result. Both recursions carry a set of seen names, which ends them on cyclic bases.
 */
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/base/state/node_lookup.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

constexpr std::string_view kMetaclassText = "metaclass";
constexpr std::string_view kExceptionText = "exception";
constexpr std::string_view kClassText = "class";

ContextRef or_new(const ModuleGraph& graph, const ContextRef& ctx) {
    return ctx ? ctx : new_inference_context(graph);
}

bool is_temporary_class(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::NodeRef &&
           graph.class_model.temporary_classes.read()->contains(v.node());
}

std::optional<std::string_view> memoised_type_text(const ModuleGraph& graph, GNode cls) {
    auto memo = graph.class_model.class_type_memo.read();
    auto it = memo->find(cls);
    return it == memo->end() ? std::nullopt : std::optional(it->second);
}

bool is_literal_display_kind(NodeKind k) {
    return k == NodeKind::Dict || k == NodeKind::Set || k == NodeKind::Const ||
           k == NodeKind::List || k == NodeKind::Tuple;
}

// A literal or an instance used as a base settles the test with false; a class or an Uninferable
// value leaves it open.
bool decides_not_metaclass(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::Generator:
        return true;
    case ValueKind::NodeRef:
        return is_literal_display_kind(node_lookup::node_kind(graph, v.node()));
    default:
        return false;
    }
}

// One base value of the metaclass test: true or false when it decides, none when
// it is skipped.
std::optional<bool> metaclass_verdict(ModuleGraph& graph, GNode cls, const Value& v,
                                      SeenTexts& seen) {
    std::optional<std::string> type_name = value_type_name(graph, v);
    if (!type_name) {
        if (!v.is_uninferable())
            return std::nullopt;
        type_name = "Uninferable";
    }
    // Keyed by type text, not by node, and entered before the recursion below, so a cycle of bases
    // comes back to a seen text and is skipped.
    if (!seen.insert(*type_name).second)
        return std::nullopt;
    if (decides_not_metaclass(graph, v))
        return false;
    if (v.kind() != ValueKind::NodeRef || !is_classdef(graph, v.node()) || v.node() == cls)
        return std::nullopt;
    // Only a memoised "metaclass" saves the walk; another text, or none, still has the bases
    // examined.
    if (memoised_type_text(graph, v.node()) == kMetaclassText ||
        class_is_metaclass(graph, v.node(), seen))
        return true;
    return std::nullopt;
}

} // namespace

std::optional<GNode> class_metaclass_node(const ModuleGraph& graph, GNode cls) {
    {
        // A class decorator that names the metaclass comes before anything else.
        auto written = graph.transforms.written_metaclasses.read();
        if (auto it = written->find(cls); it != written->end())
            return it->second;
    }
    {
        // Filled by `metaclass_written_on_class`. Until that has run for the class, the answer
        // here can only come from a decorator or the keyword.
        auto inherited = graph.class_model.inherited_metaclass_nodes.read();
        if (auto it = inherited->find(cls); it != inherited->end())
            return it->second;
    }
    const Node& node = node_lookup::graph_node(graph, cls);
    if (node.kind != NodeKind::ClassDef)
        return std::nullopt;
    if (std::optional<NodeId> meta = node.as<nodes::ClassDef>().metaclass)
        return GNode{cls.m, *meta};
    return std::nullopt;
}

std::optional<Value> metaclass_written_on_class(ModuleGraph& graph, GNode cls,
                                                const ContextRef& ctx) {
    trace_node(graph, "DECLMETA", cls);
    for (GNode base : class_bases(graph, cls)) {
        infer_node(graph, base.m, base.n, or_new(graph, ctx), [&](Value v) {
            if (!is_temporary_class(graph, v))
                return Flow::Go;
            if (std::optional<GNode> meta = class_metaclass_node(graph, v.node()))
                graph.class_model.inherited_metaclass_nodes.write()->insert_or_assign(cls, *meta);
            // Ends this base's inference only. Later bases are still inferred, so of two temporary
            // bases with a metaclass the last one is recorded.
            return Flow::Stop;
        });
    }
    const std::optional<GNode> meta = class_metaclass_node(graph, cls);
    if (!meta)
        return std::nullopt;
    std::optional<Value> found;
    // The module comes from `meta`, not from `cls`: an expression taken over from a temporary base
    // may stand in another module.
    infer_node(graph, meta->m, meta->n, or_new(graph, ctx), [&](Value v) {
        // Uninferable is passed over in favour of a later value. If nothing else comes, the result
        // is none and `find_metaclass` goes on to the ancestors.
        if (v.is_uninferable())
            return Flow::Go;
        found = std::move(v);
        return Flow::Stop;
    });
    return found;
}

std::optional<Value> find_metaclass(ModuleGraph& graph, GNode cls, ClassVisitedSet& visited,
                                    const ContextRef& ctx) {
    trace_node(graph, "FINDMETA", cls);
    // Entered before any lookup, so a class reached by two paths, or through itself, is searched
    // once.
    visited.insert(cls);
    if (std::optional<Value> written = metaclass_written_on_class(graph, cls, ctx))
        return written;
    trace_node(graph, "ANC", cls);
    std::optional<Value> found;
    walk_ancestors(graph, cls, true, or_new(graph, ctx), 0, [&](ModId m, NodeId n) {
        const GNode k{m, n};
        if (visited.contains(k))
            return Flow::Go;
        // With C(B), B(A) and a metaclass M declared on A, the search for C recurses into B, then
        // into A, and M stops both walks. The caller's context serves C alone; ancestors start
        // from an empty one.
        found = find_metaclass(graph, k, visited, ContextRef());
        return found ? Flow::Stop : Flow::Go;
    });
    return found;
}

std::optional<Value> class_metaclass(ModuleGraph& graph, GNode cls, const ContextRef& ctx) {
    ClassVisitedSet visited;
    return find_metaclass(graph, cls, visited, ctx);
}

// Bases are tried in order and the first verdict wins: an instance listed before `type` gives
// false. A class with no deciding base is not a metaclass.
bool class_is_metaclass(ModuleGraph& graph, GNode cls, SeenTexts& seen) {
    trace_node(graph, "ISMETA", cls);
    if (node_name_string(graph, cls) == std::string_view("type"))
        return true;
    for (GNode base : class_bases(graph, cls)) {
        std::optional<bool> verdict;
        infer_node(graph, base.m, base.n, new_inference_context(graph), [&](Value v) {
            verdict = metaclass_verdict(graph, cls, v, seen);
            return verdict ? Flow::Stop : Flow::Go;
        });
        if (verdict)
            return *verdict;
    }
    return false;
}

std::string_view compute_class_type_text(ModuleGraph& graph, GNode cls, SeenTexts& seen) {
    trace_node(graph, "CLSTYPE", cls);
    if (std::optional<std::string_view> memo = memoised_type_text(graph, cls))
        return *memo;
    std::string_view text = kClassText;
    // Kept apart from `seen`, which holds the qualified names of this recursion; a shared set
    // would make one test skip classes that only the other had met.
    SeenTexts fresh;
    if (class_is_metaclass(graph, cls, fresh)) {
        text = kMetaclassText;
    } else if (node_name_string(graph, cls).value_or("").ends_with("Exception")) {
        text = kExceptionText;
    } else {
        std::string qualified = node_qualified_name(graph, cls);
        if (seen.contains(qualified)) {
            // A name met again counts as "class" for now. If it is the same class further up the
            // recursion, that outer call overwrites this entry when it finishes.
            graph.class_model.class_type_memo.write()->insert_or_assign(cls, kClassText);
            return kClassText;
        }
        seen.insert(std::move(qualified));
        trace_node(graph, "ANC", cls);
        walk_ancestors(graph, cls, false, new_inference_context(graph), 0, [&](ModId m, NodeId n) {
            const std::string_view t = compute_class_type_text(graph, {m, n}, seen);
            // Only "exception" passes down from an ancestor. `ValueError` does not end in
            // "Exception", but its ancestor `Exception` does, so the walk stops there with that
            // text.
            if (t == kClassText || t == kMetaclassText)
                return Flow::Go;
            text = t;
            return Flow::Stop;
        });
    }
    graph.class_model.class_type_memo.write()->insert_or_assign(cls, text);
    return text;
}

std::string_view class_type_text(ModuleGraph& graph, GNode cls) {
    SeenTexts seen;
    return compute_class_type_text(graph, cls, seen);
}

// Has to happen before a subclass is looked up: `metaclass_written_on_class` passes over a base
// value not entered here and takes no metaclass from it.
void note_temporary_class(ModuleGraph& graph, GNode cls) {
    graph.class_model.temporary_classes.write()->insert(cls);
}

} // namespace vexorin
