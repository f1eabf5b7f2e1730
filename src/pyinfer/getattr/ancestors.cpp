#include "pyinfer/getattr/ancestors.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/core/flat_map.h"
#include "pyinfer/core/small_set.h"
#include "pyinfer/getattr/kept_answers.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/trace.h"
#include "pyinfer/loading/settings.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {

namespace {

constexpr std::uint32_t kMaxAncestorDepth = 100;

// The classes one top-level walk has met, by their index in that walk's table.
using MetId = std::uint32_t;

constexpr std::uint32_t kNotSettled = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kSettledAtEveryDepth = 0;

enum class WrittenBases : std::uint8_t { Unread, None, Some };

// What one top-level walk knows of a class it met.
struct MetClass {
    GNode cls;
    // The shallowest depth from which a walk of the class passed up every class it
    // can reach, or kNotSettled (see AncestorWalk).
    std::uint32_t settled = kNotSettled;
    std::uint32_t running = 0; // walks of the class under way
    bool at_top = false;       // met by the top-level walk: reported, or its own class
    WrittenBases written = WrittenBases::Unread;
    bool is_object = false; // read with `written`
    // The classes its base expressions inferred to, in order, when one walk of it
    // replayed stored results only: [bases_begin, bases_end) of the walk's list.
    bool bases_known = false;
    std::uint32_t bases_begin = 0;
    std::uint32_t bases_end = 0;
};

// A walk under way, nested in the one before it.  `seen` holds the classes it has
// passed up that were running at the time, besides its own.
struct Level {
    MetId cls;
    std::uint32_t depth;
    std::vector<MetId> seen;
};

bool holds(const std::vector<MetId>& ids, MetId id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::optional<GNode> class_of(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::NodeRef &&
        node_lookup::node_in_group(graph, v.node(), KindGroup::ClassDef))
        return v.node();
    return instance_class_of_value(graph, v);
}

// One top-level walk with every walk nested in it.
//
// Each nested walk reports to the walk above it, which cuts the branch when the class
// is its own and otherwise passes on what is new to it.  A class that is not the class
// of a walk under way can cut nothing on its way up, and whatever a walk's seen set
// holds of it was passed up to the top already, so such a class goes straight to the
// top, which reports it when it is new there.  Only the classes of walks under way
// take the way through every walk, and only they need the walks' seen sets.
//
// A class whose nested walk ran to its end without being cut at a class of its own
// chain has passed every class it can reach up to the top, so walking it again could
// report nothing new: what a walk can reach from one depth it can reach from every
// shallower one.  Such repeat walks are skipped.  Without the skip, a lattice of
// classes sharing bases (diamonds, or chains of classes each deriving from the
// previous few) is walked once per path from the top, which grows exponentially; with
// it, a class is walked again only from a depth shallower than every earlier one.
// `settled` keeps that depth per class; a walk that hit no depth bound reached every
// class it ever can, so it settles the class at every depth.  A walk skipped because
// its class settled below the top counts as hitting the bound.
//
// A walk again from a shallower depth infers its class's bases again.  When the first
// walk replayed stored results only, so would the second, for as long as no cache
// wipe and no change of the tables that decide tips and bound values intervened: the
// classes found are kept for the rest of the top-level walk and handed on again.
//
// The per-node trace lines follow every base inference, so with them on no bases are
// kept and only walks settled at every depth are skipped.
class AncestorWalk {
  public:
    AncestorWalk(ModuleGraph& graph, bool recursive, const ContextRef& ctx, NodeCallback report)
        : graph_(graph), recursive_(recursive), ctx_(ctx), report_(report),
          traced_(per_node_traces_on()), wipes_(wipe_count()), tables_(tip_table_writes(graph)) {}

    InferOutcome run(GNode cls, std::uint32_t depth) {
        const MetId top = met(cls);
        met_[top].at_top = true;
        return walk(top, depth);
    }

  private:
    ModuleGraph& graph_;
    const bool recursive_;
    const ContextRef& ctx_;
    const NodeCallback report_;
    const bool traced_;
    // Most walks meet a handful of classes, which then need no allocation.
    SmallVec<MetClass, 8> met_;
    SmallIndexSet<GNode, 8> ids_; // numbered as in `met_`
    SmallVec<MetId, 16> known_bases_;
    std::uint64_t wipes_;
    std::uint64_t tables_;
    SmallVec<Level, 8> levels_;
    std::uint64_t cuts_ = 0;       // depth bounds hit and branches cut at their own class
    std::uint64_t cycle_cuts_ = 0; // branches cut at their own class
    // A branch was cut at the class of the walk at this level: the walks below it end.
    std::optional<std::size_t> unwind_below_;
    bool report_stopped_ = false; // the top's report answered Stop: every walk ends

    MetId met(GNode g) {
        const auto [id, fresh] = ids_.insert(g);
        if (fresh)
            met_.push_back(MetClass{g});
        return static_cast<MetId>(id);
    }

    void read_written_bases(MetId k) {
        if (met_[k].written != WrittenBases::Unread)
            return;
        const bool none = class_base_ids(graph_, met_[k].cls).empty();
        met_[k].written = none ? WrittenBases::None : WrittenBases::Some;
        met_[k].is_object = none && node_qualified_name_is(graph_, met_[k].cls, "builtins.object");
    }

    InferOutcome walk(MetId k, std::uint32_t depth) {
        if (depth > kMaxAncestorDepth) {
            ++cuts_;
            return InferOutcome::Done;
        }
        read_written_bases(k);
        if (met_[k].written == WrittenBases::None)
            return walk_without_bases(k);
        levels_.emplace_back(Level{k, depth, {}});
        ++met_[k].running;
        const InferOutcome o = bases_stand(k) ? replay_bases(k) : infer_bases(k);
        --met_[k].running;
        levels_.pop_back();
        return o;
    }

    InferOutcome walk_without_bases(MetId k) {
        if (met_[k].is_object)
            return InferOutcome::Done;
        const MetId object = met((*well_known_builtins(graph_))[WellKnown::Object]);
        // Reported without consulting a seen set.
        const Flow f = levels_.empty() ? report_to_caller(object) : pass_up(object, levels_.size());
        return outcome_of(f);
    }

    bool bases_stand(MetId k) {
        if (traced_ || at_max_depth(graph_))
            return false;
        if (wipe_count() != wipes_ || tip_table_writes(graph_) != tables_) {
            for (MetClass& c : met_)
                c.bases_known = false;
            known_bases_.clear();
            wipes_ = wipe_count();
            tables_ = tip_table_writes(graph_);
        }
        return met_[k].bases_known;
    }

    InferOutcome replay_bases(MetId k) {
        const std::size_t at = levels_.size() - 1;
        // The inference depth a base's values are handed on at, kept while a replay
        // of them walks on.
        const DepthGuard deeper(graph_);
        for (std::uint32_t i = met_[k].bases_begin; i < met_[k].bases_end; ++i)
            if (meet(at, known_bases_[i]) == Flow::Stop)
                return InferOutcome::Stopped;
        return InferOutcome::Done;
    }

    InferOutcome infer_bases(MetId k) {
        const std::size_t at = levels_.size() - 1;
        const StoredResultsOnly run(graph_);
        SmallVec<MetId, 8> found;
        bool every_base_done = true;
        // Copied out: inferring a base may build modules and move the tree.
        SmallVec<NodeId, 4> bases;
        for (NodeId b : class_base_ids(graph_, met_[k].cls))
            bases.push_back(b);
        const ModId m = met_[k].cls.m;
        for (NodeId b : bases) {
            const GNode base{m, b};
            bool stopped = false;
            PathSet saved = *ctx_->visited.read();
            const InferOutcome o = infer_node(graph_, base.m, base.n, ctx_, [&](Value v) {
                const std::optional<GNode> c = class_of(graph_, v);
                if (!c)
                    return Flow::Go;
                const MetId b = met(*c);
                found.push_back(b);
                stopped = meet(at, b) == Flow::Stop;
                return stopped ? Flow::Stop : Flow::Go;
            });
            *ctx_->visited.write() = std::move(saved);
            if (stopped)
                return InferOutcome::Stopped;
            every_base_done = every_base_done && o == InferOutcome::Done;
        }
        if (every_base_done && run.held(graph_) && !traced_ && wipe_count() == wipes_ &&
            tip_table_writes(graph_) == tables_)
            keep_bases(k, found);
        return InferOutcome::Done;
    }

    void keep_bases(MetId k, const SmallVec<MetId, 8>& found) {
        met_[k].bases_begin = static_cast<std::uint32_t>(known_bases_.size());
        for (MetId b : found)
            known_bases_.push_back(b);
        met_[k].bases_end = static_cast<std::uint32_t>(known_bases_.size());
        met_[k].bases_known = true;
    }

    // The per-value step of the walk at level `at` for a class its bases gave.
    Flow meet(std::size_t at, MetId b) {
        if (report_new(at, b) == Flow::Stop)
            return Flow::Stop;
        if (!recursive_)
            return Flow::Go;
        const std::uint32_t below = levels_[at].depth + 1;
        if (skip_settled(b, below))
            return Flow::Go;
        const std::uint64_t cuts_before = cuts_;
        const std::uint64_t cycle_cuts_before = cycle_cuts_;
        const InferOutcome o = walk(b, below);
        if (report_stopped_)
            return Flow::Stop;
        if (unwind_below_) {
            if (*unwind_below_ < at)
                return Flow::Stop;
            unwind_below_.reset();
        }
        if (o == InferOutcome::Done && cycle_cuts_ == cycle_cuts_before)
            settle(b, below, cuts_ != cuts_before);
        return Flow::Go;
    }

    // The walk at level `at` reports `b` when it is new to it.
    Flow report_new(std::size_t at, MetId b) {
        if (b == levels_[at].cls)
            return Flow::Go;
        if (at == 0 || met_[b].running == 0)
            return report_at_top(b);
        if (holds(levels_[at].seen, b))
            return Flow::Go;
        levels_[at].seen.push_back(b);
        return pass_up(b, at);
    }

    // `b`, reported by the walk at level `from`, on its way up through the walks above.
    Flow pass_up(MetId b, std::size_t from) {
        if (met_[b].running == 0)
            return report_at_top(b);
        for (std::size_t l = from; l-- > 0;) {
            if (b == levels_[l].cls) {
                ++cuts_;
                ++cycle_cuts_;
                unwind_below_ = l;
                return Flow::Stop;
            }
            if (l == 0)
                break;
            if (holds(levels_[l].seen, b))
                return Flow::Go;
            levels_[l].seen.push_back(b);
        }
        return report_at_top(b);
    }

    Flow report_at_top(MetId b) {
        if (met_[b].at_top)
            return Flow::Go;
        met_[b].at_top = true;
        return report_to_caller(b);
    }

    Flow report_to_caller(MetId b) {
        const GNode g = met_[b].cls;
        if (report_(g.m, g.n) != Flow::Stop)
            return Flow::Go;
        report_stopped_ = true;
        return Flow::Stop;
    }

    // Whether a walk of `k` at `depth` may be skipped; one skipped only from its depth
    // on counts as hitting the bound.
    bool skip_settled(MetId k, std::uint32_t depth) {
        const std::uint32_t settled = met_[k].settled;
        if (settled == kNotSettled || settled > depth)
            return false;
        if (settled != kSettledAtEveryDepth)
            ++cuts_;
        return true;
    }

    // Notes a nested walk of `k` at `depth` that ran to its end; `cut_by_bound` when
    // a depth bound was hit below it.
    void settle(MetId k, std::uint32_t depth, bool cut_by_bound) {
        if (cut_by_bound && traced_)
            return;
        const std::uint32_t from = cut_by_bound ? depth : kSettledAtEveryDepth;
        met_[k].settled = std::min(met_[k].settled, from);
    }
};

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
    const KeptAncestorWalk* kept = graph.kept.ancestor_walks.read()->find(cls);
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
    const InferOutcome o = AncestorWalk(graph, true, ctx, NodeCallback(record)).run(cls, 0);
    if (o == InferOutcome::Done && !stopped && run.held(graph))
        *graph.kept.ancestor_walks.write()->try_emplace(cls).first = KeptAncestorWalk{
            make_rc<const std::vector<GNode>>(std::move(reported)), tip_table_writes(graph)};
    return o;
}

} // namespace

InferOutcome walk_ancestors(ModuleGraph& graph, GNode cls, bool recursive, const ContextRef& ctx,
                            std::uint32_t depth, NodeCallback report) {
    if (recursive && depth == 0 && class_answer_may_be_kept(graph, ctx))
        return walk_from_top_kept(graph, cls, ctx, report);
    return AncestorWalk(graph, recursive, ctx, report).run(cls, depth);
}

InferOutcome walk_class_ancestors_traced(ModuleGraph& graph, GNode cls, bool recursive,
                                         const ContextRef& ctx, NodeCallback report) {
    trace_node(graph, "ANC", cls);
    const ContextRef context = ctx ? ctx : new_inference_context(graph);
    return walk_ancestors(graph, cls, recursive, context, 0, report);
}

std::vector<GNode> collect_ancestors(ModuleGraph& graph, GNode cls, bool recursive,
                                     const ContextRef& ctx) {
    const AncestorList found = ancestor_list(graph, cls, recursive, ctx);
    return std::vector<GNode>(found.begin(), found.end());
}

AncestorList ancestor_list(ModuleGraph& graph, GNode cls, bool recursive, const ContextRef& ctx) {
    AncestorList out;
    walk_class_ancestors_traced(graph, cls, recursive, ctx, [&](ModId m, NodeId n) {
        out.push_back({m, n});
        return Flow::Go;
    });
    return out;
}

bool class_has_ancestor_named(ModuleGraph& graph, GNode cls, std::string_view qualified,
                              const ContextRef& ctx) {
    trace_node(graph, "SUBTYPE", cls);
    if (node_qualified_name_is(graph, cls, qualified))
        return true;
    trace_node(graph, "ANC", cls);
    const ContextRef context = ctx ? ctx : new_inference_context(graph);
    bool found = false;
    walk_ancestors(graph, cls, true, context, 0, [&](ModId m, NodeId n) {
        if (!node_qualified_name_is(graph, {m, n}, qualified))
            return Flow::Go;
        found = true;
        return Flow::Stop;
    });
    return found;
}

} // namespace vexorin
