#include "pycheckers/imports/graph.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/pyset.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/loading/finder.h"
#include "pyinfer/loading/loader.h"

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
    if (relative && !parts.empty() && is_builtin_module_name(graph, parts[0]))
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
        report(ctx, msg::import_self, stmt, Where::Stored);
        return;
    }
    if (is_stdlib_module_name(ctx.graph, imported.substr(0, imported.find('.'))))
        return;
    std::vector<std::string>& edges = state.graph.edges[context];
    if (std::find(edges.begin(), edges.end(), imported) == edges.end())
        edges.push_back(imported);
    if (!ctx.callbacks.enabled_at_line(msg::cyclic_import, line) ||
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

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// Strongly connected components, numbered in the order the search completes them:
// every edge between two components goes to a lower number.
struct Components {
    std::vector<std::uint32_t> of; // per vertex
    std::uint32_t count = 0;
};

Components strong_components(const ImportSearchGraph& graph) {
    const auto n = static_cast<std::uint32_t>(graph.names.size());
    Components out{std::vector<std::uint32_t>(n, kNone), 0};
    std::vector<std::uint32_t> order(n, kNone), low(n, 0);
    std::vector<std::uint32_t> stack;
    std::vector<bool> on_stack(n, false);
    struct Frame {
        std::uint32_t vertex;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    std::uint32_t counter = 0;
    auto open = [&](std::uint32_t v) {
        order[v] = low[v] = counter++;
        stack.push_back(v);
        on_stack[v] = true;
        frames.push_back({v});
    };
    for (std::uint32_t root = 0; root < n; ++root) {
        if (order[root] != kNone)
            continue;
        open(root);
        while (!frames.empty()) {
            Frame& top = frames.back();
            const std::uint32_t v = top.vertex;
            if (top.next < graph.edges[v].size()) {
                const std::uint32_t w = graph.edges[v][top.next++];
                if (order[w] == kNone)
                    open(w);
                else if (on_stack[w])
                    low[v] = std::min(low[v], order[w]);
                continue;
            }
            frames.pop_back();
            if (!frames.empty())
                low[frames.back().vertex] = std::min(low[frames.back().vertex], low[v]);
            if (low[v] != order[v])
                continue;
            std::uint32_t w;
            do {
                w = stack.back();
                stack.pop_back();
                on_stack[w] = false;
                out.of[w] = out.count;
            } while (w != v);
            ++out.count;
        }
    }
    return out;
}

// The cycles are those met by a depth-first walk from every key in turn, each walk
// with its own visited set.  Done literally that walks everything reachable from
// every key, so a ring of n modules costs n walks of n.  This search meets the same
// cycles in the same order, and skips what can only meet cycles already found:
// - A cycle lies within one strong component.  A walk first meets a component at one
//   vertex (its entry), and what it finds inside depends on that entry alone, since
//   nothing below the component leads back into it.
// - Where a vertex's only edge inside its component goes to a vertex whose only edge
//   in comes from it, the two are links of one chain.  A walk that enters anywhere
//   on a chain goes round to the chain's head before it can meet the rest of the
//   chain again, and from there on sees what a walk entering at the head sees: the
//   same cycles in the same order.  So one entry per chain is searched.
// - A component whose chains are all searched, with no such component below it,
//   gives later walks nothing new: they mark it visited as a whole instead of
//   entering it, which leaves what they meet elsewhere unchanged.
class CycleSearch {
  public:
    explicit CycleSearch(const ImportSearchGraph& graph)
        : graph_(graph), components_(strong_components(graph)) {
        const std::size_t n = graph.names.size();
        vertex_stamp_.assign(n, 0);
        path_index_.assign(n, kNone);
        component_stamp_.assign(components_.count, 0);
        entry_searched_.assign(components_.count, false);
        find_chains();
        link_components();
    }

    std::vector<std::vector<std::uint32_t>> run() {
        for (std::uint32_t key : graph_.keys)
            if (!adds_nothing(key))
                walk_from(key);
        return std::move(result_);
    }

  private:
    std::uint32_t component(std::uint32_t v) const { return components_.of[v]; }

    std::uint32_t chain_of(std::uint32_t v) {
        while (chain_[v] != v) {
            chain_[v] = chain_[chain_[v]];
            v = chain_[v];
        }
        return v;
    }

    void find_chains() {
        const std::size_t n = graph_.names.size();
        std::vector<std::uint32_t> in_degree(n, 0), out_degree(n, 0), predecessor(n, kNone);
        cyclic_.assign(components_.count, false);
        std::vector<std::uint32_t> size(components_.count, 0);
        for (std::uint32_t v = 0; v < n; ++v) {
            ++size[component(v)];
            for (std::uint32_t w : graph_.edges[v]) {
                if (component(w) != component(v))
                    continue;
                ++out_degree[v];
                ++in_degree[w];
                predecessor[w] = v;
                if (w == v)
                    cyclic_[component(v)] = true;
            }
        }
        for (std::uint32_t c = 0; c < components_.count; ++c)
            if (size[c] > 1)
                cyclic_[c] = true;
        chain_.resize(n);
        for (std::uint32_t v = 0; v < n; ++v)
            chain_[v] = v;
        for (std::uint32_t w = 0; w < n; ++w)
            if (in_degree[w] == 1 && out_degree[predecessor[w]] == 1) {
                const std::uint32_t a = chain_of(w), b = chain_of(predecessor[w]);
                if (a != b)
                    chain_[a] = b;
            }
        chain_searched_.assign(n, false);
        open_chains_.assign(components_.count, 0);
        for (std::uint32_t v = 0; v < n; ++v)
            if (cyclic_[component(v)] && chain_of(v) == v)
                ++open_chains_[component(v)];
    }

    // The components each component has edges to and from, each once, and which of
    // them can still give a new cycle.
    void link_components() {
        const std::uint32_t count = components_.count;
        above_.assign(count, {});
        std::vector<std::vector<std::uint32_t>> below(count);
        std::vector<std::uint32_t> last_seen(count, kNone);
        std::vector<std::vector<std::uint32_t>> members(count);
        for (std::uint32_t v = 0; v < graph_.names.size(); ++v)
            members[component(v)].push_back(v);
        for (std::uint32_t c = 0; c < count; ++c)
            for (std::uint32_t v : members[c])
                for (std::uint32_t w : graph_.edges[v]) {
                    const std::uint32_t d = component(w);
                    if (d == c || last_seen[d] == c)
                        continue;
                    last_seen[d] = c;
                    below[c].push_back(d);
                    above_[d].push_back(c);
                }
        live_below_.assign(count, 0);
        live_.assign(count, false);
        // Lower numbers first: every component below c is settled before c.
        for (std::uint32_t c = 0; c < count; ++c) {
            for (std::uint32_t d : below[c])
                live_below_[c] += live_[d] ? 1 : 0;
            live_[c] = open_chains_[c] > 0 || live_below_[c] > 0;
        }
    }

    void settle_if_dead(std::uint32_t c) {
        std::vector<std::uint32_t> pending;
        if (live_[c] && open_chains_[c] == 0 && live_below_[c] == 0)
            pending.push_back(c);
        while (!pending.empty()) {
            const std::uint32_t d = pending.back();
            pending.pop_back();
            live_[d] = false;
            for (std::uint32_t up : above_[d])
                if (--live_below_[up] == 0 && open_chains_[up] == 0 && live_[up])
                    pending.push_back(up);
        }
    }

    // Entering at v finds only cycles already found, and nothing new lies below.
    bool adds_nothing(std::uint32_t v) {
        const std::uint32_t c = component(v);
        return (!cyclic_[c] || chain_searched_[chain_of(v)]) && live_below_[c] == 0;
    }

    // The walk meets the component of v first at v.
    void enter(std::uint32_t v) {
        const std::uint32_t c = component(v);
        if (!cyclic_[c]) {
            entry_searched_[c] = true;
            return;
        }
        const std::uint32_t chain = chain_of(v);
        entry_searched_[c] = chain_searched_[chain];
        if (chain_searched_[chain])
            return;
        chain_searched_[chain] = true;
        --open_chains_[c];
        settle_if_dead(c);
    }

    bool visited(std::uint32_t v) const {
        return vertex_stamp_[v] == stamp_ || component_stamp_[component(v)] == stamp_;
    }

    void push(std::uint32_t v) {
        frames_.push_back({v});
        path_index_[v] = static_cast<std::uint32_t>(path_.size());
        path_.push_back(v);
    }

    void pop() {
        path_index_[path_.back()] = kNone;
        path_.pop_back();
        frames_.pop_back();
    }

    // The rest of the top component's walk can only repeat cycles already found: the
    // component is left at once, all of it visited, as the whole walk would leave it.
    bool leave_spent_component() {
        const std::uint32_t c = component(frames_.back().vertex);
        if (!entry_searched_[c] || live_below_[c] != 0)
            return false;
        while (!frames_.empty() && component(frames_.back().vertex) == c)
            pop();
        component_stamp_[c] = stamp_;
        if (!frames_.empty())
            ++frames_.back().next;
        return true;
    }

    void record_cycle(std::uint32_t w) {
        std::vector<std::uint32_t> cycle(path_.begin() + path_index_[w] + 1, path_.end());
        cycle.push_back(w);
        auto smallest = std::min_element(cycle.begin(), cycle.end(), [&](auto a, auto b) {
            return graph_.rank[a] < graph_.rank[b];
        });
        std::rotate(cycle.begin(), smallest, cycle.end());
        if (found_.insert(cycle).second)
            result_.push_back(std::move(cycle));
    }

    void walk_from(std::uint32_t start) {
        ++stamp_;
        enter(start);
        push(start);
        while (!frames_.empty()) {
            if (leave_spent_component())
                continue;
            Frame& top = frames_.back();
            const std::vector<std::uint32_t>& edges = graph_.edges[top.vertex];
            if (top.next == edges.size()) {
                const std::uint32_t done = top.vertex;
                pop();
                // The search of an edge's target has returned: it is not searched
                // again from this start vertex.
                if (!frames_.empty()) {
                    vertex_stamp_[done] = stamp_;
                    ++frames_.back().next;
                }
                continue;
            }
            const std::uint32_t w = edges[top.next];
            if (visited(w)) {
                ++top.next;
                continue;
            }
            if (path_index_[w] != kNone) {
                if (!entry_searched_[component(w)])
                    record_cycle(w);
                vertex_stamp_[w] = stamp_;
                ++top.next;
                continue;
            }
            if (component(w) != component(top.vertex)) {
                if (adds_nothing(w)) {
                    component_stamp_[component(w)] = stamp_;
                    ++top.next;
                    continue;
                }
                enter(w);
            }
            push(w);
        }
    }

    struct Frame {
        std::uint32_t vertex;
        std::size_t next = 0;
    };
    struct CycleHash {
        std::size_t operator()(const std::vector<std::uint32_t>& cycle) const {
            FxHasher h;
            for (std::uint32_t v : cycle)
                h.add(v);
            return static_cast<std::size_t>(h.finish());
        }
    };

    const ImportSearchGraph& graph_;
    Components components_;
    // Per component: whether it holds a cycle, how many of its chains no walk has
    // entered by yet, the components with edges into it, how many components below
    // it are live, and whether it is live (a new cycle may lie in it or below it).
    std::vector<bool> cyclic_;
    std::vector<std::uint32_t> open_chains_;
    std::vector<std::vector<std::uint32_t>> above_;
    std::vector<std::uint32_t> live_below_;
    std::vector<bool> live_;
    // Per vertex, towards the id of its chain; per chain id, whether a walk has
    // entered by it.
    std::vector<std::uint32_t> chain_;
    std::vector<bool> chain_searched_;
    // The current walk: its stamp marks what it has visited.
    std::uint32_t stamp_ = 0;
    std::vector<std::uint32_t> vertex_stamp_;
    std::vector<std::uint32_t> component_stamp_;
    std::vector<bool> entry_searched_; // per component met: its entry had been searched before
    std::vector<Frame> frames_;
    std::vector<std::uint32_t> path_;
    std::vector<std::uint32_t> path_index_;
    std::vector<std::vector<std::uint32_t>> result_;
    std::unordered_set<std::vector<std::uint32_t>, CycleHash> found_;
};

} // namespace

std::vector<std::vector<std::uint32_t>> find_import_cycles(const ImportSearchGraph& graph) {
    return CycleSearch(graph).run();
}

void report_import_cycles(const ImportsState& state, const std::function<void(std::string)>& sink) {
    const ImportSearchGraph graph = build_import_search_graph(state.graph);
    for (const std::vector<std::uint32_t>& cycle : find_import_cycles(graph)) {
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
