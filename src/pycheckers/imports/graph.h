// The worker's import graph: an edge per resolved import (W0406 for a module that
// imports itself), and the search for cyclic imports when the worker is done.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/imports/state.h"

namespace vexorin {

// Adds the edge from the current module to the module part of `imported_name`.
void add_import_edge(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n,
                     std::string_view imported_name);

// The module part of an imported name: the longest findable prefix, within limits.
std::string imported_module_part(ModuleGraph& graph, std::string_view name, bool relative);

// Hands the text of each cycle, names joined by " -> ", to `sink` in order.
void report_import_cycles(const ImportsState& state, const std::function<void(std::string)>& sink);

// The search graph: every name once, by id; each key's edges (as ids) in the order
// the CPython sets of the reproduced linter iterate them, excluded edges dropped;
// the keys in the graph's insertion order.
struct ImportSearchGraph {
    std::vector<std::string> names;
    std::vector<std::uint32_t> rank;               // of each name in byte-wise order
    std::vector<std::vector<std::uint32_t>> edges; // per name id; empty for non-keys
    std::vector<std::uint32_t> keys;
};
ImportSearchGraph build_import_search_graph(const ImportGraph& graph);
// The cycles met by a depth-first walk from each key in turn, each walk with a fresh
// visited set, each cycle rotated to begin at its smallest name and kept once, in the
// order first met.  A component is searched once for each of its chains a walk enters
// it by, and a walk ends where nothing new can lie, so a ring, a chain or a graph
// without cycles costs one pass.  Iterative: deep graphs do not grow the stack.
std::vector<std::vector<std::uint32_t>> find_import_cycles(const ImportSearchGraph& graph);

} // namespace vexorin
