/*
 * Turns the definitions found for a name into a stream of values for a consumer. Nodes are
 * inferred in a working context and ready values are offered directly, with the name's constraints
 * filtering both. Synthesised values also pass through tables kept on the graph: a key seen before
 * is replayed at no cost, and a new one past the budget is replaced by Uninferable and remembered
 * as truncated. Flags gathered during the run decide how a run that delivered nothing ends. The
 * two free functions for synthesised values apply the same keys and counter outside such a run.
 */
#include "pyinfer/infer/defining.h"

#include <cstdio>
#include <string>
#include <vector>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/infer/constraint.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

// A value is refused once the counter is above this number, so a counter starting at 0 lets 101
// new values through and refuses the next.
constexpr std::uint32_t kSynthesisedBudget = 100;

void trace_line(const std::string& line) {
    if (trace_infer_enabled())
        std::fwrite(line.data(), 1, line.size(), stderr); // a failed write is ignored
}

bool key_seen(const ModuleGraph& graph, const SynthesisedValueKey& k) {
    return graph.infer.seen_synthesised.read()->contains(k);
}

bool key_truncated(const ModuleGraph& graph, const SynthesisedValueKey& k) {
    return graph.infer.truncated_synthesised.read()->contains(k);
}

// Keeps the value (and a bound value whose key names a record by serial) alive for
// the engine's life, so the serials in the key stay taken; then marks it seen.
void enter_key(ModuleGraph& graph, const SynthesisedValueKey& k, const Value& v,
               const InferenceContext& ctx) {
    if (v.kind() != ValueKind::EvaluatedObject)
        graph.infer.retained_values.write()->push_back(v);
    std::optional<Value> bound = *ctx.bound_value.read();
    if (bound)
        retain_value(graph, *bound);
    graph.infer.seen_synthesised.write()->insert(k);
}

// What a synthesised value offers: an evaluated object stands for its inner value.
Value offered_value(const Value& v) {
    // An evaluated object without an inner value is offered as itself.
    if (v.kind() == ValueKind::EvaluatedObject && v.inner())
        return *v.inner();
    return v;
}

// This drops the node of each entry, so the result suits only values that have no position to
// compare with the tests.
std::vector<Constraint> flatten(std::span<const ConstraintEntry> entries) {
    std::vector<Constraint> out;
    for (const ConstraintEntry& e : entries)
        out.insert(out.end(), e.constraints.begin(), e.constraints.end());
    return out;
}

bool satisfies_all(ModuleGraph& graph, std::span<const Constraint> constraints, const Value& v) {
    for (const Constraint& c : constraints)
        if (!constraint_satisfied_by(graph, c, v))
            return false;
    return true;
}

// Drops the values that break the definition's constraints.
struct FilterByConstraints {
    std::span<const Constraint> constraints;
    ModuleGraph& graph;
    ValueConsumer inner;
    // Both flags refer to members of the run, so its `finish` sees what happened to values
    // delivered during node inference.
    bool& inferred;
    bool& constraint_failed;
    Flow operator()(Value v) {
        if (!satisfies_all(graph, constraints, v)) {
            // A dropped value answers Go, so the producer continues with its next value.
            constraint_failed = true;
            return Flow::Go;
        }
        inferred = true;
        return inner(std::move(v));
    }
};

// One run of `infer_defining_nodes`: its working context, the name's constraint
// entries and the two flags.
class DefiningRun {
  public:
    DefiningRun(ModuleGraph& graph, const ContextRef& ctx, std::optional<GNode> frame,
                ValueConsumer consumer)
        : graph_(graph), frame_(frame), consumer_(consumer) {
        // The context is cloned because `node` rewrites its lookup name for each definition; the
        // caller's context must keep its own.
        work_ = ctx ? clone_inference_context(ctx) : new_inference_context(graph);
        name_ = ctx ? ctx->lookup_name : std::nullopt;
        if (name_) {
            // A missing or null list both mean no constraints. The entries are copied, so nothing
            // obtained from the map is needed once inference starts.
            auto map = work_->constraints_by_name.read();
            if (const Rc<ConstraintList>* list = map->find(*name_); list && *list)
                entries_ = **list;
        }
        all_constraints_ = flatten(entries_);
    }

    // Nullopt: go on with the next definition; else the run's outcome.
    std::optional<InferOutcome> definition(const Definition& d) {
        if (const GNode* g = d.as_node())
            return node(*g);
        const Value& v = *d.as_value();
        // A value that refers to a node is treated as that node, so it is inferred and gets the
        // ancestor test instead of being offered as it stands.
        if (v.kind() == ValueKind::NodeRef)
            return node(v.node());
        // Uninferable skips the constraints, since it satisfies them all, and counts as a result.
        if (v.is_uninferable()) {
            inferred_ = true;
            return stop_if(consumer_(v));
        }
        if (is_synthesised_kind(v.kind()))
            return synthesised(v);
        if (v.kind() == ValueKind::Property || v.kind() == ValueKind::PartialFunction)
            return counted(v);
        return offer(v);
    }

    InferOutcome finish() {
        // If constraints dropped every value, the name is still defined, so one Uninferable is
        // delivered in place of an error. Inference is raised only when nothing was delivered and
        // nothing was dropped.
        if (!inferred_ && constraint_failed_)
            return outcome_of(consumer_(Value::uninferable()));
        if (!inferred_)
            return raised(InferenceErrorKind::Inference);
        return InferOutcome::Done;
    }

  private:
    static std::optional<InferOutcome> stop_if(Flow f) {
        if (f == Flow::Stop)
            return InferOutcome::Stopped;
        return std::nullopt;
    }

    // The lookup name matters only to nodes that bind several names.
    bool takes_lookup_name(GNode g) const {
        switch (node_lookup::node_kind(graph_, g)) {
        case NodeKind::Try:
        case NodeKind::TryStar:
        case NodeKind::Import:
        case NodeKind::ImportFrom:
        case NodeKind::Global:
            return true;
        case NodeKind::Arguments:
            // An arguments node takes the name only if it belongs to the frame being searched;
            // without a frame it doesn't.
            return frame_ && node_lookup::node_parent(graph_, g) == frame_;
        default:
            return false;
        }
    }

    std::optional<InferOutcome> node(GNode g) {
        // The working context is shared by all definitions, so the name must be set or cleared
        // each time, or the previous definition's choice would remain.
        work_->lookup_name = takes_lookup_name(g) ? name_ : std::nullopt;
        // A test that encloses the definition itself says nothing about it.
        std::vector<Constraint> applicable;
        for (const ConstraintEntry& e : entries_)
            if (!node_within(graph_, e.node, g))
                applicable.insert(applicable.end(), e.constraints.begin(), e.constraints.end());
        // The filter only views `applicable`, which must therefore outlive the inference call.
        FilterByConstraints filter{applicable, graph_, consumer_, inferred_, constraint_failed_};
        InferOutcome o = infer_node(graph_, g.m, g.n, work_, filter);
        if (o == InferOutcome::Done)
            return std::nullopt;
        if (o == InferOutcome::Stopped)
            return o;
        // A failed inference adds one Uninferable after any values already delivered, and the run
        // goes on to the next definition.
        if (o == raised(InferenceErrorKind::Inference)) {
            inferred_ = true;
            return stop_if(consumer_(Value::uninferable()));
        }
        // A NameError leaves the flags alone, so a run whose definitions all end this way with no
        // values raises Inference in `finish`. Other errors end the run at once.
        if (o == raised(InferenceErrorKind::NameError))
            return std::nullopt;
        return o;
    }

    // Offers the value against every constraint of the name (no ancestor test).
    // Nullopt unless the consumer stopped; `passed` says whether it was handed on.
    std::optional<InferOutcome> offer(const Value& v) {
        Value out = offered_value(v);
        if (!satisfies_all(graph_, all_constraints_, out)) {
            constraint_failed_ = true;
            return std::nullopt;
        }
        inferred_ = true;
        return stop_if(consumer_(std::move(out)));
    }

    // `replay` changes only the trace line; the consumer gets Uninferable either way, and the next
    // definition follows unless it stops.
    std::optional<InferOutcome> refuse(bool replay) {
        trace_line("SYNTH-TRUNC replay=" + std::string(replay ? "true" : "false") +
                   " ni=" + std::to_string(*work_->value_counter) + "\n");
        inferred_ = true;
        return stop_if(consumer_(Value::uninferable()));
    }

    std::optional<InferOutcome> synthesised(const Value& v) {
        SynthesisedValueKey k = synthesised_value_key(v, *work_);
        // The tables are asked before the budget, so a value accepted earlier is still offered
        // when the counter has run out, and a truncated one stays Uninferable.
        if (key_seen(graph_, k))
            return key_truncated(graph_, k) ? refuse(true) : offer(v);
        if (*work_->value_counter > kSynthesisedBudget) {
            if (auto stop = refuse(false))
                return stop;
            // A truncated key goes into both tables, because the truncated one is consulted only
            // for keys already seen. The key is moved last, after its other use.
            enter_key(graph_, k, v, *work_);
            graph_.infer.truncated_synthesised.write()->insert(std::move(k));
            return std::nullopt;
        }
        // The key is entered only if the consumer goes on, so a value at which it stopped stays
        // new for the next pull. A value dropped by the constraints does get entered and counted.
        if (auto stop = offer(v))
            return stop;
        enter_key(graph_, k, v, *work_);
        ++*work_->value_counter;
        return std::nullopt;
    }

    // These kinds have no key: the same value costs budget each time it is pulled, and a refusal
    // is not remembered.
    std::optional<InferOutcome> counted(const Value& v) {
        if (*work_->value_counter > kSynthesisedBudget)
            return refuse(false);
        if (auto stop = offer(v))
            return stop;
        ++*work_->value_counter;
        return std::nullopt;
    }

    ModuleGraph& graph_;
    std::optional<GNode> frame_;
    ValueConsumer consumer_;
    ContextRef work_;
    std::optional<SymId> name_;
    ConstraintList entries_;
    std::vector<Constraint> all_constraints_;
    bool inferred_ = false;
    bool constraint_failed_ = false;
};

} // namespace

// The hash below must feed only on what is compared here, or equal keys could land in different
// buckets.
bool operator==(const SynthesisedValueKey& a, const SynthesisedValueKey& b) {
    return a.call == b.call && a.payload == b.payload && a.kind == b.kind &&
           value_key_equal(a.bound, b.bound);
}

std::size_t SynthesisedValueKeyHash::operator()(const SynthesisedValueKey& k) const {
    FxHasher h;
    // Presence is hashed separately, so a key without a call feeds differently from one whose call
    // id is 0.
    h.add(k.call.has_value());
    h.add(k.call.value_or(0));
    h.add(k.payload);
    h.add(k.kind);
    h.add(k.bound.has_value());
    if (k.bound)
        fx_feed(h, *k.bound);
    return static_cast<std::size_t>(h.finish());
}

// This relies on the enum order: a kind inserted between these two becomes synthesised without
// further change.
bool is_synthesised_kind(ValueKind k) {
    return k >= ValueKind::Const && k <= ValueKind::EvaluatedObject;
}

SynthesisedValueKey synthesised_value_key(const Value& v, const InferenceContext& ctx) {
    SynthesisedValueKey k;
    if (Rc<CallContext> call = *ctx.call_context.read())
        k.call = call->call_id;
    k.payload = v.payload_serial();
    // The kind is stored as its distance from Const, which itself gives 0. Kinds before Const
    // would wrap around, so the callers here test `is_synthesised_kind` first.
    k.kind = static_cast<std::uint8_t>(static_cast<std::uint8_t>(v.kind()) -
                                       static_cast<std::uint8_t>(ValueKind::Const));
    std::optional<Value> bound = *ctx.bound_value.read();
    if (bound)
        k.bound = value_key(*bound);
    return k;
}

InferOutcome infer_defining_nodes(ModuleGraph& graph, std::span<const Definition> definitions,
                                  const ContextRef& ctx, std::optional<GNode> frame,
                                  ValueConsumer consumer) {
    DefiningRun run(graph, ctx, frame, consumer);
    // The first definition that yields an outcome ends the run, leaving the later ones untouched;
    // `finish` is reached only when none did.
    for (const Definition& d : definitions)
        if (std::optional<InferOutcome> end = run.definition(d))
            return *end;
    return run.finish();
}

// Records a value without judging it: the counter may pass the budget here, and no value is
// refused. Only a key not seen before raises the counter.
void enter_synthesised_value(ModuleGraph& graph, const Value& v, const InferenceContext& ctx) {
    if (!is_synthesised_kind(v.kind()))
        return;
    SynthesisedValueKey k = synthesised_value_key(v, ctx);
    const unsigned tag = k.kind;
    if (key_seen(graph, k)) {
        trace_line("SYNTHPULL replay tag=" + std::to_string(tag) + "\n");
        return;
    }
    enter_key(graph, k, v, ctx);
    const std::uint32_t ni = ++*ctx.value_counter;
    trace_line("SYNTHPULL bump tag=" + std::to_string(tag) + " ni=" + std::to_string(ni) + "\n");
}

Value guard_synthesised_value(ModuleGraph& graph, const Value& v, const InferenceContext& ctx) {
    if (!is_synthesised_kind(v.kind()))
        return v;
    SynthesisedValueKey k = synthesised_value_key(v, ctx);
    // The key comes from the value as given, while the caller receives the unwrapped one.
    Value candidate = offered_value(v);
    if (key_seen(graph, k))
        return key_truncated(graph, k) ? Value::uninferable() : candidate;
    const unsigned tag = k.kind;
    if (*ctx.value_counter <= kSynthesisedBudget) {
        // The key is entered before the value is returned, as there is no consumer here whose stop
        // could leave it new.
        enter_key(graph, k, v, ctx);
        const std::uint32_t ni = ++*ctx.value_counter;
        trace_line("SYNTHDRAIN bump tag=" + std::to_string(tag) + " ni=" + std::to_string(ni) +
                   "\n");
        return candidate;
    }
    trace_line("SYNTH-TRUNC drain ni=" + std::to_string(*ctx.value_counter) + "\n");
    enter_key(graph, k, v, ctx);
    graph.infer.truncated_synthesised.write()->insert(std::move(k));
    return Value::uninferable();
}

void clear_synthesised_tables(ModuleGraph& graph) {
    // Both tables are emptied together, since a truncated key means nothing without its seen
    // entry. The retained values stay, so their serials are not reused.
    graph.infer.seen_synthesised.write()->clear();
    graph.infer.truncated_synthesised.write()->clear();
}

} // namespace vexorin
