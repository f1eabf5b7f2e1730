/*
 * Answers a request for a node's values by trying, in order, the depth limit, a directly answered
 * value, a tip, a stored run and last the per-kind rules. Values are pushed to the caller's
 * consumer one at a time, and its Stop comes back up as the Stopped outcome. A run of the rules is
 * recorded on its way to the consumer, and stored only if it reached its end or a limit cut it
 * while the consumer still accepted values. The functions in the lower half plug small collecting
 * consumers into this machinery and turn the outcome into a plain result.
 */
#include "pyinfer/infer/infer.h"

#include <cstdio>
#include <string>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/dispatch.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/dispatch.h"
#include "pyinfer/infer/infer_counts.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/infer/trace.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

// VEXORIN_INFER_COUNTS: with the switch off, one test of a null record.
void count_answer(ModuleGraph& graph, GNode node, InferAnswer answer) {
    if (InferCounts* counts = graph.infer.counts.get()) [[unlikely]]
        count_inference_answer(graph, *counts, node, answer);
}

void count_run(ModuleGraph& graph, const InferenceCacheKey& key) {
    if (InferCounts* counts = graph.infer.counts.get()) [[unlikely]]
        count_rules_run(graph, *counts, key);
}

// Tip values add to the chain's counter but are not tested against the limits here: a tip of 3
// values moves the counter from 10 to 13, which later runs on the same counter then meet. A raised
// outcome is returned only after the values were handed on.
InferOutcome forward_tip_answer(InferredValues answer, InferenceContext& ctx,
                                ValueConsumer consumer) {
    for (Value& v : answer.values) {
        // Counted before the consumer sees the value, so requests it makes on the same counter
        // already meet the higher count.
        ++*ctx.value_counter;
        if (consumer(std::move(v)) == Flow::Stop)
            return InferOutcome::Stopped;
    }
    return answer.outcome;
}

// The context named for this very node (a call argument), else the caller's.
ContextRef context_for_node(const ContextRef& ctx, GNode node) {
    // The map is copied out as a counted reference, which keeps `named` valid after the read
    // access has ended and until the context is copied into the result.
    Rc<const NodeContextMap> map = *ctx->node_contexts.read();
    if (map) {
        if (const ContextRef* named = map->find(node))
            return *named;
    }
    return ctx;
}

// A stored run's values, held still while a replay hands them on (handing a value
// on can wipe the cache); the pin goes with this record, thrown through or not.
class PinnedRun {
  public:
    static std::optional<PinnedRun> find(ModuleGraph& graph, const InferenceCacheKey& key) {
        std::optional<std::span<const Value>> values =
            graph.infer.inference_cache.write()->pin(key);
        if (!values)
            return std::nullopt;
        // Built in place, since the class can be neither copied nor moved.
        return std::optional<PinnedRun>(std::in_place, graph, *values);
    }
    PinnedRun(ModuleGraph& graph, std::span<const Value> values)
        : graph_(&graph), values_(values) {}
    // A second copy would unpin a second time in its destructor, while `find` pinned once.
    PinnedRun(const PinnedRun&) = delete;
    PinnedRun& operator=(const PinnedRun&) = delete;
    ~PinnedRun() { graph_->infer.inference_cache.write()->unpin(); }
    std::span<const Value> values() const { return values_; }

  private:
    ModuleGraph* graph_;
    std::span<const Value> values_;
};

// Leaves the chain's counter alone, so a hit costs the chain nothing. Done is the right outcome
// for what is stored, because `infer_node_uncached` stores no run that raised or that its consumer
// stopped.
InferOutcome replay_cached(std::span<const Value> values, ValueConsumer consumer) {
    for (const Value& v : values)
        if (consumer(v) == Flow::Stop)
            return InferOutcome::Stopped;
    return InferOutcome::Done;
}

// The stored key names the bound value's record by serial; keeping the record
// alive keeps that serial taken while the entry exists.
void keep_bound_value_alive(ModuleGraph& graph, const InferenceContext& ctx) {
    // The bound value is copied out, so the read access is over before the graph is asked to
    // retain it.
    std::optional<Value> bound = *ctx.bound_value.read();
    if (bound)
        retain_value(graph, *bound);
}

// `selected`: the node is traced (VEXORIN_TRACE_NODE); `truncated`: a limit cut
// the run short.
void store_values(ModuleGraph& graph, const InferenceContext& ctx, InferenceCacheKey key,
                  RunValues values, bool selected, bool truncated) {
    keep_bound_value_alive(graph, ctx);
    // The traces read the key and the values, so they must run before the store below moves both
    // away.
    trace_cache_write(graph, key.node, values.size());
    if (selected)
        trace_node_write(graph, key.node, ctx, truncated, values);
    graph.infer.inference_cache.write()->store(std::move(key), std::move(values));
}

// The state of one uncached run, shared with the consumer that records.
struct UncachedRun {
    // `count` covers only values the consumer took with Go. `to_cache` also holds the closing
    // Uninferable of a cut run, so it can be one longer. `placeholder_accepted` has a meaning only
    // once `truncated` is set.
    std::uint64_t count = 0;
    RunValues to_cache;
    bool truncated = false;
    bool placeholder_accepted = false;
    bool consumer_stopped = false;
};

// Between the per-kind rules and the caller's consumer: applies the two limits and
// records what passes for the cache.
struct RecordAndForwardValue {
    UncachedRun& run;
    InferenceContext& ctx;
    ValueConsumer consumer;

    Flow operator()(Value v) {
        std::uint32_t& counter = *ctx.value_counter;
        // The two limits differ by one step. The 100th value passes with `run.count` at 99 and the
        // 101st is replaced; the chain's counter still passes at 100, becomes 101, and cuts the
        // next value.
        if (run.count < kMaxValuesPerNode && counter <= kMaxValuesPerChain) {
            run.to_cache.push_back(v);
            if (consumer(std::move(v)) == Flow::Stop) {
                // Noted here as well as returned, so that the caller can tell an incomplete
                // recording even if the rules end with Done.
                run.consumer_stopped = true;
                return Flow::Stop;
            }
            // Counted after the consumer returns, so a value it stops at is not counted. `counter`
            // is a reference: requests made inside the consumer on the same counter may have
            // raised it meanwhile.
            ++counter;
            ++run.count;
            return Flow::Go;
        }
        // The Uninferable is recorded too, so a replay ends the same way as this run did.
        run.to_cache.push_back(Value::uninferable());
        Flow answer = consumer(Value::uninferable());
        run.truncated = true;
        run.placeholder_accepted = answer == Flow::Go;
        trace_truncation(run.count, counter, answer);
        // Stop is returned whatever the consumer answered, as the rules must produce nothing more.
        // Its real answer is kept in `placeholder_accepted`.
        return Flow::Stop;
    }
};

// The per-kind rules; a traced node's subtree trace switches the inference trace
// on around them, and off afterwards.
InferOutcome run_kind_rules(ModuleGraph& graph, GNode node, const ContextRef& ctx, bool selected,
                            ValueConsumer consumer) {
    if (!selected || !node_subtree_traced(graph, *ctx))
        return infer_by_kind(graph, node.m, node.n, ctx, consumer);
    set_trace_infer(true);
    InferOutcome o = infer_by_kind(graph, node.m, node.n, ctx, consumer);
    set_trace_infer(false);
    return o;
}

} // namespace

// Two requests can share a stored run only when node, call, lookup name and bound value all agree.
// The `has_` flags record which parts were present, so an absent call is not confused with a call
// whose id equals the field's default. Any further context state that changes a result would have
// to join the key.
InferenceCacheKey inference_cache_key(GNode node, const InferenceContext& ctx) {
    InferenceCacheKey key;
    {
        auto call = ctx.call_context.read();
        if (*call) {
            key.has_call = true;
            key.call_id = (*call)->call_id;
        }
    }
    if (ctx.lookup_name) {
        key.has_name = true;
        key.name = *ctx.lookup_name;
    }
    key.node = node;
    auto bound = ctx.bound_value.read();
    if (*bound) {
        key.has_bound = true;
        key.bound = value_key(**bound);
    }
    return key;
}

InferOutcome infer_node_uncached(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& caller,
                                 ValueConsumer consumer) {
    const GNode node{m, n};
    // From here on the node's own context, if there is one, replaces the caller's for the tip, the
    // key, the counter and the rules.
    ContextRef ctx = context_for_node(caller, node);
    // Tips come before the cache, and their answers are not stored here, so each request for such
    // a node asks the tip again.
    if (std::optional<InferredValues> tip = dispatch_brain_tip(graph, node, ctx)) {
        ++graph.infer.inference_runs;
        count_answer(graph, node, InferAnswer::Tip);
        return forward_tip_answer(std::move(*tip), *ctx, consumer);
    }

    // Built before the rules run, so the result is filed under the context as the request found
    // it, whatever the rules change in it.
    InferenceCacheKey key = inference_cache_key(node, *ctx);
    std::optional<PinnedRun> hit = PinnedRun::find(graph, key);
    const bool lookups_traced = lookup_traces_set();
    if (lookups_traced)
        trace_subpath_lookup(graph, node, *ctx, hit.has_value());
    const bool selected = lookups_traced && node_trace_selected(graph, node);
    if (hit) {
        count_answer(graph, node, InferAnswer::CacheHit);
        if (selected)
            trace_node_hit(graph, node, *ctx, hit->values());
        return replay_cached(hit->values(), consumer);
    }
    if (selected)
        trace_node_miss(graph, node, *ctx);

    ++graph.infer.inference_runs;
    count_run(graph, key);
    UncachedRun run;
    InferOutcome outcome =
        run_kind_rules(graph, node, ctx, selected, RecordAndForwardValue{run, *ctx, consumer});
    // Tested before `outcome`, because the cut itself returns Stop and could pass for a stop by
    // the consumer. With 150 values and a fresh counter, 100 pass, the 101st becomes Uninferable,
    // and the 101 recorded values are stored and reported as Done.
    if (run.truncated) {
        if (!run.placeholder_accepted)
            return InferOutcome::Stopped;
        store_values(graph, *ctx, std::move(key), std::move(run.to_cache), selected, true);
        return InferOutcome::Done;
    }
    // A raised or stopped run is not stored, so the next request runs the rules again.
    if (outcome != InferOutcome::Done)
        return outcome;
    // The rules can report Done although the consumer stopped them. The recording then lacks the
    // remaining values, and storing it would replay a shortened answer.
    if (run.consumer_stopped) {
        trace_consumer_stop();
        return InferOutcome::Stopped;
    }
    store_values(graph, *ctx, std::move(key), std::move(run.to_cache), selected, false);
    return InferOutcome::Done;
}

InferOutcome infer_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                        ValueConsumer consumer) {
    // Comes first, so that at the limit even a directly answered value raises Recursion.
    if (at_max_depth(graph)) {
        count_answer(graph, {m, n}, InferAnswer::DepthLimit);
        return raised(InferenceErrorKind::Recursion);
    }
    // A null context, or one marked for a fresh counter, starts over with a new context that takes
    // nothing from the old one. The new context must be non-null and unmarked, or this call would
    // repeat itself. No depth level has been taken yet, so the restart costs none.
    if (!ctx || ctx->fresh_counter)
        return infer_node(graph, m, n, new_inference_context(graph), consumer);
    GNode node{m, n};
    // Such a value takes no depth level, leaves the chain's counter alone and never reaches the
    // cache.
    if (std::optional<Value> bound = directly_answered_value(graph, node)) {
        ++graph.infer.inference_runs;
        count_answer(graph, node, InferAnswer::BoundValue);
        return outcome_of(consumer(std::move(*bound)));
    }
    // Followed once, without looking for a direct answer on the target. The cache key is built
    // from the target, so requests for either node can share one stored run.
    if (std::optional<GNode> target = redirect_target(graph, node)) {
        ++graph.infer.inference_runs;
        node = *target;
    }

    // Held until the return, so requests made by the rules and by the consumer both count as one
    // level deeper.
    const DepthGuard deeper(graph);
    if (trace_infer_enabled())
        return traced_infer_node(graph, node, ctx, consumer);
    return infer_node_uncached(graph, node.m, node.n, ctx, consumer);
}

namespace {

// Values gathered before a raise are kept next to the raised outcome.
InferredValues collected(InferredValues out, InferOutcome o) {
    out.outcome = is_raised(o) ? o : InferOutcome::Done;
    return out;
}

// A raise matters only if no value came before it. A run that ends without a value and without a
// raise returns the record as it was, so callers must allow for neither being set.
FirstValue first_of(FirstValue out, InferOutcome o) {
    if (is_raised(o) && !out.value)
        out.error = raised_kind(o);
    return out;
}

} // namespace

InferredValues infer_all_values(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    InferredValues out;
    InferOutcome o = infer_node(graph, node.m, node.n, ctx, CollectValue{out.values});
    return collected(std::move(out), o);
}

InferredValues collect_values_of_value(ModuleGraph& graph, const Value& v, const ContextRef& ctx) {
    InferredValues out;
    InferOutcome o = infer_value(graph, v, ctx, CollectValue{out.values});
    return collected(std::move(out), o);
}

FirstValue infer_first_value(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    FirstValue out;
    InferOutcome o = infer_node(graph, node.m, node.n, ctx, KeepFirstValue{out.value});
    return first_of(std::move(out), o);
}

FirstValue first_attribute_value(ModuleGraph& graph, const Value& owner, SymId name,
                                 const ContextRef& ctx) {
    FirstValue out;
    InferOutcome o = infer_value_attribute(graph, owner, name, ctx, KeepFirstValue{out.value});
    return first_of(std::move(out), o);
}

FirstValue first_call_result(ModuleGraph& graph, const Value& callee, std::optional<GNode> caller,
                             const ContextRef& ctx) {
    FirstValue out;
    // This path does not pass through `infer_node`, so it has to test the limit and take the depth
    // level itself.
    if (at_max_depth(graph)) {
        out.error = InferenceErrorKind::Recursion;
        return out;
    }
    InferOutcome o;
    {
        const DepthGuard deeper(graph);
        o = infer_call_of_value(graph, callee, caller, ctx, KeepFirstValue{out.value});
    }
    return first_of(std::move(out), o);
}

FirstValue first_value_fresh_context(ModuleGraph& graph, GNode node) {
    return infer_first_value(graph, node, new_inference_context(graph));
}

// A run without values gives nullopt as well, since `only` is then still empty. The one value may
// be Uninferable, which callers must test for themselves.
std::optional<Value> infer_only_value(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    std::optional<Value> only;
    bool several = false;
    InferOutcome o = infer_node(graph, node.m, node.n, ctx, KeepSingleValue{only, several});
    if (several || o != InferOutcome::Done)
        return std::nullopt;
    return only;
}

InferredValues uninferable_result() {
    return single_value_result(Value::uninferable());
}

InferredValues single_value_result(Value v) {
    InferredValues out;
    out.values.push_back(std::move(v));
    return out;
}

// Unlike `forward_tip_answer`, this does not touch the chain's counter.
InferOutcome replay_inferred_values(InferredValues values, ValueConsumer consumer) {
    for (Value& v : values.values)
        if (consumer(std::move(v)) == Flow::Stop)
            return InferOutcome::Stopped;
    return values.outcome;
}

} // namespace vexorin
