// Checker-helper tests over small modules: modules registered, finished (and indexed,
// so that imports find them) in a fixture engine on an engine thread, and their nodes found
// by kind and identifier.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/finish.h"
#include "support/engine.h"

namespace vexorin::testing {

struct CheckerFixture {
    ModuleGraph& graph;
    CheckerCache& cache;
    ModId m;

    // The node of that kind after `skip` others of it, in pre-order.
    GNode nth(NodeKind kind, int skip = 0) const {
        for (NodeId n : module_nodes_preorder(graph, m))
            if (graph_node(graph, {m, n}).kind == kind && skip-- == 0)
                return {m, n};
        ADD_FAILURE() << "no such node";
        return {m, 0};
    }
    // The Name (or AssignName ...) with that identifier after `skip` others.
    GNode named(std::string_view text, NodeKind kind = NodeKind::Name, int skip = 0) const {
        const Tree& tree = module_by_id(graph, m)->tree;
        for (NodeId n : module_nodes_preorder(graph, m)) {
            const Node& node = tree.node(n);
            if (node.kind == kind && atom_view(tree, node.as<nodes::Name>().name) == text &&
                skip-- == 0)
                return {m, n};
        }
        ADD_FAILURE() << "no name " << text;
        return {m, 0};
    }
    GNode assigned(std::string_view text, int skip = 0) const {
        return named(text, NodeKind::AssignName, skip);
    }
};

// Runs body(fixture) on an engine thread with `source` as module "m"; each (name,
// source) of `others` is registered first under its name.
template <class F>
void with_checker_module(std::string_view source, F&& body,
                         const std::vector<std::pair<std::string, std::string>>& others = {}) {
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        for (const auto& [name, text] : others) {
            const ModId id = register_source(*graph, name, text);
            index_module_name(*graph, name, id);
            finish_module(*graph, id);
        }
        const ModId m = register_source(*graph, "m", source);
        finish_module(*graph, m); // as every module of a run is
        CheckerCache cache;
        CheckerFixture f{*graph, cache, m};
        body(f);
    });
}

} // namespace vexorin::testing
