#include "pycheckers/imports/graph.h"

#include <algorithm>
#include <unordered_map>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/pyset.h"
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

std::string joined(const std::vector<std::string>& parts, std::size_t count, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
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
    if (!ctx.callbacks.enabled_at_line("R0401", line) ||
        under_type_checking_test(ctx.graph, ctx.cache, stmt))
        state.graph.excluded_edges[context].insert(imported);
}

ImportSearchGraph build_import_search_graph(const ImportGraph& graph) {
    ImportSearchGraph out;
    std::unordered_map<std::string, std::uint32_t> ids;
    auto id_of = [&](const std::string& name) {
        auto [it, fresh] = ids.try_emplace(name, static_cast<std::uint32_t>(out.names.size()));
        if (fresh) {
            out.names.push_back(name);
            out.edges.emplace_back();
        }
        return it->second;
    };
    for (const auto& [key, edges] : graph.edges) {
        const std::uint32_t k = id_of(key);
        out.keys.push_back(k);
        // A set filled from the edge list, then a deep copy of that set.
        std::vector<std::string> order = reordered_as_set(reordered_as_set(edges));
        const auto ex = graph.excluded_edges.find(key);
        std::vector<std::uint32_t> targets;
        for (const std::string& name : order)
            if (ex == graph.excluded_edges.end() || !ex->second.contains(name))
                targets.push_back(id_of(name));
        out.edges[k] = std::move(targets);
    }
    std::vector<std::uint32_t> by_name(out.names.size());
    for (std::uint32_t i = 0; i < by_name.size(); ++i)
        by_name[i] = i;
    std::sort(by_name.begin(), by_name.end(),
              [&](std::uint32_t a, std::uint32_t b) { return out.names[a] < out.names[b]; });
    out.rank.resize(out.names.size());
    for (std::uint32_t r = 0; r < by_name.size(); ++r)
        out.rank[by_name[r]] = r;
    return out;
}

void find_import_cycles(const ImportSearchGraph& graph, std::uint32_t start,
                        std::vector<std::vector<std::uint32_t>>& result,
                        std::set<std::vector<std::uint32_t>>& seen) {
    constexpr std::uint32_t kNotOnPath = UINT32_MAX;
    struct Frame {
        std::uint32_t vertex;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    std::vector<std::uint32_t> path;
    std::vector<std::uint32_t> path_index(graph.names.size(), kNotOnPath);
    std::vector<bool> visited(graph.names.size(), false);
    auto push = [&](std::uint32_t v) {
        frames.push_back({v});
        path_index[v] = static_cast<std::uint32_t>(path.size());
        path.push_back(v);
    };
    push(start);
    while (!frames.empty()) {
        Frame& top = frames.back();
        const std::vector<std::uint32_t>& edges = graph.edges[top.vertex];
        if (top.next == edges.size()) {
            const std::uint32_t done = top.vertex;
            path.pop_back();
            path_index[done] = kNotOnPath;
            frames.pop_back();
            // The search of an edge's target has returned: it is not searched again
            // from this start vertex.
            if (!frames.empty()) {
                visited[done] = true;
                ++frames.back().next;
            }
            continue;
        }
        const std::uint32_t w = edges[top.next];
        if (visited[w]) {
            ++top.next;
            continue;
        }
        if (path_index[w] != kNotOnPath) {
            std::vector<std::uint32_t> cycle(path.begin() + path_index[w] + 1, path.end());
            cycle.push_back(w);
            auto smallest = std::min_element(cycle.begin(), cycle.end(), [&](auto a, auto b) {
                return graph.rank[a] < graph.rank[b];
            });
            std::rotate(cycle.begin(), smallest, cycle.end());
            if (seen.insert(cycle).second)
                result.push_back(std::move(cycle));
            visited[w] = true;
            ++top.next;
            continue;
        }
        push(w);
    }
}

void report_import_cycles(const ImportsState& state, const std::function<void(std::string)>& sink) {
    const ImportSearchGraph graph = build_import_search_graph(state.graph);
    std::vector<std::vector<std::uint32_t>> result;
    std::set<std::vector<std::uint32_t>> seen;
    for (std::uint32_t key : graph.keys)
        find_import_cycles(graph, key, result, seen);
    for (const std::vector<std::uint32_t>& cycle : result) {
        std::string text;
        for (std::uint32_t v : cycle) {
            if (!text.empty())
                text += " -> ";
            text += graph.names[v];
        }
        sink(std::move(text));
    }
}

} // namespace vexorin
