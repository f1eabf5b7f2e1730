// Inference tests by position: a source registered in a fixture engine, the node at
// line:col inferred under a new context, and its values written as the inference
// dump writes them ("Const:int:1 | U", "ERR", "RECURSION" ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/dump_text.h"
#include "pyinfer/infer/infer.h"
#include "support/engine.h"

namespace vexorin::testing {

// A node position, with the kind to pick when several nodes start there.
struct NodeAt {
    std::uint32_t line = 0;
    std::int32_t col = 0;
    std::optional<NodeKind> kind;
};

// The first node in pre-order at the position: of the given kind, else the first
// that is neither the module nor a statement (so `f(x)` at 1:0 is the Call).
inline std::optional<NodeId> find_node_at(const ModuleGraph& graph, ModId m, NodeAt at) {
    for (NodeId n : module_nodes_preorder(graph, m)) {
        const GNode g{m, n};
        const Node& node = graph_node(graph, g);
        const NodePosition position = graph_position(graph, g);
        if (position.lineno != at.line || position.col_offset != at.col)
            continue;
        if (at.kind ? node.kind == *at.kind
                    : !is_module(graph, g) && !node_in_group(graph, g, KindGroup::Statement))
            return n;
    }
    return std::nullopt;
}

// The dump's values field of one inference of `g` under a new context.
inline std::string infer_field(ModuleGraph& graph, GNode g) {
    ValueList values;
    InferOutcome outcome = infer_node(graph, g.m, g.n, new_inference_context(), [&](Value v) {
        values.push_back(std::move(v));
        return Flow::Go;
    });
    return dump_values_field(graph, values, outcome);
}

// Runs `body(graph, m)` on an engine thread, with `source` registered as module "m"
// in a fresh fixture engine.
template <class F> void with_source_module(std::string_view source, F&& body) {
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        const ModId m = register_source(*graph, "m", source);
        body(*graph, m);
    });
}

// The values field of each position, in order, all on one engine (so later
// positions meet the caches that earlier ones filled).  A position with no node
// gives "<no node>".
inline std::vector<std::string> infer_fields_at(std::string_view source,
                                                const std::vector<NodeAt>& positions) {
    std::vector<std::string> out;
    with_source_module(source, [&](ModuleGraph& graph, ModId m) {
        for (const NodeAt& at : positions) {
            auto n = find_node_at(graph, m, at);
            out.push_back(n ? infer_field(graph, {m, *n}) : "<no node>");
        }
    });
    return out;
}

inline std::string infer_field_at(std::string_view source, NodeAt at) {
    return infer_fields_at(source, {at}).front();
}

} // namespace vexorin::testing
