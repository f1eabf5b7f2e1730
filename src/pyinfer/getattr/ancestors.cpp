#include "pyinfer/getattr/ancestors.h"

#include <string>
#include <utility>
#include <vector>

#include "pyinfer/getattr/kept_answers.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/graph/flat_map.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/settings.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

constexpr std::uint32_t kMaxAncestorDepth = 100;

// Every class met is inserted once per walk on its way up, so the sets are flat.
class ClassSet {
  public:
    ClassSet() = default;
    explicit ClassSet(GNode first) { insert(first); }
    // Whether `g` was new.
    bool insert(GNode g) { return set_.try_emplace(g, true).second; }
    bool contains(GNode g) const { return set_.contains(g); }

  private:
    FlatMap<GNode, bool> set_;
};

// What one top-level walk knows across its nested walks.  A class whose nested walk
// ran to its end with no cut anywhere below it has passed every class it can reach
// up to the top already, so walking it again could report nothing new: such repeat
// walks are skipped, which keeps diamond lattices linear instead of exponential.
//
// Past the depth bound no class is complete, so a lattice deeper than the bound
// would still be walked once per path.  Without a cycle, though, a class walked at
// a given depth hands up the same classes in the same order whoever asked, base
// inference replaying from the result cache: those walks are recorded per (class,
// depth) and replayed.  A walk cut at a class of its own chain is not recorded.
struct RecordedWalk {
    std::vector<GNode> passed_up;
    bool cut = false; // a depth bound was hit below it
};

struct TopWalk {
    ClassSet complete;
    std::uint64_t cuts = 0;       // depth bounds hit and branches cut at their own class
    std::uint64_t cycle_cuts = 0; // branches cut at their own class
    FlatMap<std::pair<GNode, std::uint32_t>, RecordedWalk> recorded;
};

struct Walk {
    ModuleGraph& graph;
    GNode cls;
    bool recursive;
    const ContextRef& ctx;
    std::uint32_t depth;
    NodeCallback report;
    TopWalk& top;
    ClassSet seen;
    bool stopped = false;
};

InferOutcome walk(ModuleGraph& graph, GNode cls, bool recursive, const ContextRef& ctx,
                  std::uint32_t depth, NodeCallback report, TopWalk& top);

// Passes a class found below one base up to the walk of `cls`: the class itself
// cuts that branch; a class new to this walk goes to its report.
struct Relay {
    Walk& walk;
    bool& report_stopped;
    Flow operator()(ModId m, NodeId n) {
        const GNode x{m, n};
        if (x == walk.cls) {
            ++walk.top.cuts;
            ++walk.top.cycle_cuts;
            return Flow::Stop;
        }
        if (!walk.seen.insert(x))
            return Flow::Go;
        if (walk.report(m, n) == Flow::Stop) {
            report_stopped = true;
            return Flow::Stop;
        }
        return Flow::Go;
    }
};

std::optional<GNode> class_of(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::NodeRef && is_classdef(graph, v.node()))
        return v.node();
    return instance_class_of_value(graph, v);
}

// Hands each class on to `relay` and keeps a copy.
struct RecordPassedUp {
    Relay& relay;
    std::vector<GNode>& passed_up;
    Flow operator()(ModId m, NodeId n) {
        passed_up.push_back({m, n});
        return relay(m, n);
    }
};

// The walk of `k` below `w`, replayed when it was recorded.
InferOutcome walk_below(Walk& w, GNode k, Relay& relay) {
    const std::pair key{k, w.depth + 1};
    if (const RecordedWalk* found = w.top.recorded.find(key)) {
        // A copy: the relay reports on, and a report may walk again.
        const RecordedWalk kept = *found;
        if (kept.cut)
            ++w.top.cuts;
        for (GNode x : kept.passed_up)
            if (relay(x.m, x.n) == Flow::Stop)
                return InferOutcome::Stopped;
        return InferOutcome::Done;
    }
    RecordedWalk fresh;
    RecordPassedUp record{relay, fresh.passed_up};
    const std::uint64_t cuts_before = w.top.cuts;
    const std::uint64_t cycle_cuts_before = w.top.cycle_cuts;
    const InferOutcome o = walk(w.graph, k, true, w.ctx, w.depth + 1, NodeCallback(record), w.top);
    if (o == InferOutcome::Done && w.top.cycle_cuts == cycle_cuts_before &&
        !trace_infer_enabled()) {
        fresh.cut = w.top.cuts != cuts_before;
        *w.top.recorded.try_emplace(key).first = std::move(fresh);
    }
    return o;
}

Flow walk_value(Walk& w, const Value& v) {
    const std::optional<GNode> k = class_of(w.graph, v);
    if (!k)
        return Flow::Go;
    if (w.seen.insert(*k) && w.report(k->m, k->n) == Flow::Stop) {
        w.stopped = true;
        return Flow::Stop;
    }
    if (!w.recursive || w.top.complete.contains(*k))
        return Flow::Go;
    bool report_stopped = false;
    Relay relay{w, report_stopped};
    const std::uint64_t cuts_before = w.top.cuts;
    const InferOutcome o = walk_below(w, *k, relay);
    if (report_stopped) {
        w.stopped = true;
        return Flow::Stop;
    }
    if (o == InferOutcome::Done && w.top.cuts == cuts_before)
        w.top.complete.insert(*k);
    return Flow::Go;
}

InferOutcome walk(ModuleGraph& graph, GNode cls, bool recursive, const ContextRef& ctx,
                  std::uint32_t depth, NodeCallback report, TopWalk& top) {
    if (depth > kMaxAncestorDepth) {
        ++top.cuts;
        return InferOutcome::Done;
    }
    const std::vector<GNode> bases = class_bases(graph, cls);
    if (bases.empty()) {
        if (node_qualified_name(graph, cls) == "builtins.object")
            return InferOutcome::Done;
        const GNode object = (*well_known_builtins(graph))[WellKnown::Object];
        return report(object.m, object.n) == Flow::Stop ? InferOutcome::Stopped
                                                        : InferOutcome::Done;
    }
    Walk w{graph, cls, recursive, ctx, depth, report, top, ClassSet{cls}};
    for (GNode base : bases) {
        PathSet saved = *ctx->visited.read();
        infer_node(graph, base.m, base.n, ctx, [&](Value v) { return walk_value(w, v); });
        *ctx->visited.write() = std::move(saved);
        if (w.stopped)
            return InferOutcome::Stopped;
    }
    return InferOutcome::Done;
}

// Hands each class on and keeps a copy; notes a stop.
struct RecordReported {
    NodeCallback report;
    std::vector<GNode>& reported;
    bool& stopped;
    Flow operator()(ModId m, NodeId n) {
        reported.push_back({m, n});
        if (report(m, n) == Flow::Stop) {
            stopped = true;
            return Flow::Stop;
        }
        return Flow::Go;
    }
};

// The classes a recursive walk from `cls` reported when it was kept, if that stands.
Rc<const std::vector<GNode>> kept_walk(const ModuleGraph& graph, GNode cls) {
    const KeptAncestorWalk* kept = graph.kept_ancestor_walks.read()->find(cls);
    if (!kept || kept->tables != tip_table_writes(graph))
        return {};
    return kept->reported;
}

// A recursive walk from the top, kept when it ran to its end on stored results only,
// and replayed from there while that stands (see kept_answers.h).
InferOutcome walk_from_top_kept(ModuleGraph& graph, GNode cls, const ContextRef& ctx,
                                NodeCallback report) {
    if (Rc<const std::vector<GNode>> kept = kept_walk(graph, cls)) {
        for (GNode x : *kept)
            if (report(x.m, x.n) == Flow::Stop)
                return InferOutcome::Stopped;
        return InferOutcome::Done;
    }
    const StoredResultsOnly run(graph);
    std::vector<GNode> reported;
    bool stopped = false;
    RecordReported record{report, reported, stopped};
    TopWalk top;
    const InferOutcome o = walk(graph, cls, true, ctx, 0, NodeCallback(record), top);
    if (o == InferOutcome::Done && !stopped && run.held(graph))
        *graph.kept_ancestor_walks.write()->try_emplace(cls).first = KeptAncestorWalk{
            make_rc<const std::vector<GNode>>(std::move(reported)), tip_table_writes(graph)};
    return o;
}

} // namespace

InferOutcome walk_ancestors(ModuleGraph& graph, GNode cls, bool recursive, const ContextRef& ctx,
                            std::uint32_t depth, NodeCallback report) {
    if (recursive && depth == 0 && class_answer_may_be_kept(graph, ctx))
        return walk_from_top_kept(graph, cls, ctx, report);
    TopWalk top;
    return walk(graph, cls, recursive, ctx, depth, report, top);
}

InferOutcome walk_class_ancestors_traced(ModuleGraph& graph, GNode cls, bool recursive,
                                         const ContextRef& ctx, NodeCallback report) {
    trace_node(graph, "ANC", cls);
    const ContextRef context = ctx ? ctx : new_inference_context();
    return walk_ancestors(graph, cls, recursive, context, 0, report);
}

std::vector<GNode> collect_ancestors(ModuleGraph& graph, GNode cls, bool recursive,
                                     const ContextRef& ctx) {
    std::vector<GNode> out;
    CollectGNode collect{out};
    walk_class_ancestors_traced(graph, cls, recursive, ctx, NodeCallback(collect));
    return out;
}

bool class_has_ancestor_named(ModuleGraph& graph, GNode cls, std::string_view qualified,
                              const ContextRef& ctx) {
    trace_node(graph, "SUBTYPE", cls);
    if (node_qualified_name(graph, cls) == qualified)
        return true;
    trace_node(graph, "ANC", cls);
    const ContextRef context = ctx ? ctx : new_inference_context();
    bool found = false;
    walk_ancestors(graph, cls, true, context, 0, [&](ModId m, NodeId n) {
        if (node_qualified_name(graph, {m, n}) != qualified)
            return Flow::Go;
        found = true;
        return Flow::Stop;
    });
    return found;
}

} // namespace vexorin
