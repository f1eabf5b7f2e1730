// The worker's import graph: an edge per resolved import (W0406 for a module that
// imports itself), and the search for cyclic imports when the worker is done.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/walk/checkerset.h"
#include "pycheckers/walk/walker.h"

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
// The cycles reachable from `start`, each rotated to begin at its smallest name,
// appended to `result` unless `seen` holds them already.  Iterative: deep graphs do
// not grow the stack.
void find_import_cycles(const ImportSearchGraph& graph, std::uint32_t start,
                        std::vector<std::vector<std::uint32_t>>& result,
                        std::set<std::vector<std::uint32_t>>& seen);

} // namespace vexorin
