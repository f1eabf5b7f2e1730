/*
 * Turns the imports met during a walk into a graph of module names and finds the cycles in it.
 * add_import_edge trims an imported name to a module with imported_module_part and files it in the
 * state under the importing module, so the edges must be in place before report_import_cycles
 * reads them. The report copies the graph without its excluded edges, walks it depth first from
 * each key and passes each distinct cycle to a sink as one text.
 */
#include "pycheckers/import_graph.h"

#include <algorithm>
#include <unordered_map>

#include "pycheckers/guards.h"
#include "pycheckers/pyset.h"
#include "pyinfer/graph/finder.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/loader.h"
#include "pyinfer/graph/treeutil.h"

namespace vexorin {
namespace {

std::vector<std::string> reordered_as_set(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (std::size_t i : python_set_order(names))
        out.push_back(names[i]);
    return out;
}

// count may stop short of the end but must not exceed parts.size(), since parts is indexed
// unchecked.
std::string joined(const std::vector<std::string>& parts, std::size_t count, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

// The cycle closed by meeting `v` again, from its first occurrence in the path,
// rotated to begin at its smallest name.
std::vector<std::string> closed_cycle(const std::vector<std::string>& path, std::size_t at,
                                      const std::string& v) {
    // With path b, c, a and b met again at index 0 this gives c, a, b, then a, b, c after the
    // rotation: the same list that a walk entering at c produces.
    std::vector<std::string> cycle(path.begin() + static_cast<std::ptrdiff_t>(at) + 1, path.end());
    cycle.push_back(v);
    auto smallest = std::min_element(cycle.begin(), cycle.end());
    std::rotate(cycle.begin(), smallest, cycle.end());
    return cycle;
}

} // namespace

std::string imported_module_part(ModuleGraph& graph, std::string_view name, bool relative) {
    if (name.starts_with("os.path"))
        return "os.path";
    const std::vector<std::string> parts = split_dotted_name(name);
    const std::size_t n = parts.size();
    if (relative && !parts.empty() && graph.probe_builtin.contains(parts[0]))
        return n <= 2 ? parts[0] : std::string(name);
    for (std::size_t i = 1; i <= n; ++i) {
        if (module_is_findable(graph, parts, i))
            continue;
        // At most two trailing parts are cut, and at least one part is kept. For a.b.c.d keep is
        // 2: if a.b.c is not findable the result is a.b, but if a.b already fails the whole name
        // comes back. The n >= 2 test stops the unsigned subtraction from wrapping.
        const std::size_t keep = std::max<std::size_t>(1, n >= 2 ? n - 2 : 0);
        if (i - 1 < keep)
            return std::string(name);
        return joined(parts, i - 1, ".");
    }
    return std::string(name);
}

void add_import_edge(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n,
                     std::string_view imported_name) {
    const GNode stmt{m, n};
    const std::string context = module_by_id(ctx.graph, m)->name;
    const Node& node = graph_node(ctx.graph, stmt);
    const bool relative =
        node.kind == NodeKind::ImportFrom && node.as<nodes::ImportFrom>().level.has_value();
    const std::string imported = imported_module_part(ctx.graph, imported_name, relative);
    const std::uint32_t line = node_lineno(ctx.graph, stmt);
    if (imported == context) {
        add_message(ctx, "W0406", line, node_col_offset(ctx.graph, m, n), "Module import itself");
        return;
    }
    if (ctx.graph.probe_stdlib.contains(imported.substr(0, imported.find('.'))))
        return;
    std::vector<std::string>& edges = state.graph.edges[context];
    if (std::find(edges.begin(), edges.end(), imported) == edges.end())
        edges.push_back(imported);
    // The edge stays in the list and is only marked here. One such statement excludes it for the
    // whole importing module, even if another statement imports the same name unmarked.
    if (!ctx.callbacks.enabled_at_line("R0401", line) ||
        under_type_checking_test(ctx.graph, ctx.cache, stmt))
        state.graph.excluded_edges[context].insert(imported);
}

ImportSearchGraph build_import_search_graph(const ImportGraph& graph) {
    ImportSearchGraph out;
    for (const auto& [key, edges] : graph.edges) {
        // A set filled from the edge list, then a deep copy of that set.
        std::vector<std::string> order = reordered_as_set(reordered_as_set(edges));
        // Excluded names are dropped after the reordering, so they still take part in it.
        if (auto ex = graph.excluded_edges.find(key); ex != graph.excluded_edges.end())
            std::erase_if(order, [&](const std::string& s) { return ex->second.contains(s); });
        out.emplace(key, std::move(order));
    }
    return out;
}

void find_import_cycles(const ImportSearchGraph& graph, std::string_view start,
                        std::vector<std::vector<std::string>>& result,
                        std::unordered_set<std::string>& seen_cycles) {
    struct Frame {
        const std::vector<std::string>* edges;
        std::size_t next = 0;
    };
    static const std::vector<std::string> kNoEdges;
    std::vector<Frame> frames;
    std::vector<std::string> path;
    std::unordered_map<std::string, std::size_t> path_index;
    std::unordered_set<std::string> visited;
    auto push = [&](const std::string& v) {
        auto it = graph.find(v);
        frames.push_back({it == graph.end() ? &kNoEdges : &it.value()});
        path_index.emplace(v, path.size());
        path.push_back(v);
    };
    push(std::string(start));
    while (!frames.empty()) {
        // This reference may dangle once push grows frames, so push has to stay the last step of
        // an iteration.
        Frame& top = frames.back();
        if (top.next == top.edges->size()) {
            std::string done = std::move(path.back());
            path.pop_back();
            path_index.erase(done);
            frames.pop_back();
            // The search of an edge's target has returned: it is not searched again
            // from this start vertex.
            if (!frames.empty()) {
                visited.insert(std::move(done));
                ++frames.back().next;
            }
            continue;
        }
        const std::string& w = (*top.edges)[top.next];
        // Tested before the path lookup, as a vertex that closed a cycle is marked while still on
        // the path. Say a imports b, then c, and both import a: the walk from a finds only a, b,
        // and the walk from c adds a, c.
        if (visited.contains(w)) {
            ++top.next;
            continue;
        }
        if (auto at = path_index.find(w); at != path_index.end()) {
            std::vector<std::string> cycle = closed_cycle(path, at->second, w);
            if (seen_cycles.insert(joined(cycle, cycle.size(), "\n")).second)
                result.push_back(std::move(cycle));
            visited.insert(w);
            ++top.next;
            continue;
        }
        push(w);
    }
}

void report_import_cycles(const ImportsState& state, const std::function<void(std::string)>& sink) {
    const ImportSearchGraph graph = build_import_search_graph(state.graph);
    std::vector<std::vector<std::string>> result;
    // Shared by the walks from all keys, so a cycle met again from another start is reported once.
    std::unordered_set<std::string> seen;
    for (const auto& [key, edges] : graph)
        find_import_cycles(graph, key, result, seen);
    for (const std::vector<std::string>& cycle : result)
        sink(joined(cycle, cycle.size(), " -> "));
}

} // namespace vexorin
