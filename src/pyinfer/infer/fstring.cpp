#include "pyinfer/infer/fstring.h"

#include <optional>
#include <string>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/dispatch.h"
#include "pyinfer/infer/fstring_parts.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/value_text.h"

namespace vexorin {

namespace {

// What one replacement field's run shares between its steps.
struct FieldRun {
    ModuleGraph& graph;
    GNode value_expr;
    const ContextRef& ctx;
    ValueConsumer consumer;
    // Only the text of the values is read (a part of a longer f-string): a string
    // formatted under the empty spec is handed on as it is, not copied into a new
    // string of the same text.
    bool text_only = false;
    bool uninferable_given = false;
    bool stopped = false;
    std::optional<InferOutcome> recorded;
};

// Formats each value of the field's expression under one spec text (none: the
// spec was a constant that is no str).
struct FormatValueWithSpec {
    FieldRun& run;
    const std::optional<std::string>& spec;

    Flow operator()(Value v) {
        if (run.text_only && spec && spec->empty() && holds_str(v))
            return hand_on(std::move(v));
        std::optional<std::string> text;
        if (spec) {
            if (const ConstValue* c = value_constant_ptr(run.graph, v))
                text = format_const(*c, *spec);
            else if (spec->empty())
                text = value_repr(run.graph, v);
        }
        Value out = Value::uninferable();
        if (text)
            out = str_constant(std::move(*text));
        else
            run.uninferable_given = true;
        return hand_on(std::move(out));
    }

    bool holds_str(const Value& v) const {
        const ConstValue* c = value_constant_ptr(run.graph, v);
        return c && std::holds_alternative<ConstValue::Str>(c->data);
    }

    Flow hand_on(Value out) {
        if (run.consumer(std::move(out)) == Flow::Stop) {
            run.stopped = true;
            return Flow::Stop;
        }
        return Flow::Go;
    }
};

InferOutcome format_for_spec(FieldRun& run, const Value& spec_value) {
    const ConstValue* c = value_constant_ptr(run.graph, spec_value);
    if (!c) {
        if (run.uninferable_given)
            return InferOutcome::Done;
        run.uninferable_given = true;
        return outcome_of(run.consumer(Value::uninferable()));
    }
    std::optional<std::string> spec;
    if (const auto* s = std::get_if<ConstValue::Str>(&c->data))
        spec = s->utf8;
    InferOutcome o = infer_node(run.graph, run.value_expr.m, run.value_expr.n, run.ctx,
                                FormatValueWithSpec{run, spec});
    if (run.stopped)
        return InferOutcome::Stopped;
    return is_raised(o) ? o : InferOutcome::Done;
}

// Runs each spec value's step; stops at the first step that does not end Done.
struct EachSpecValue {
    FieldRun& run;
    Flow operator()(Value spec_value) {
        InferOutcome o = format_for_spec(run, spec_value);
        if (o == InferOutcome::Done)
            return Flow::Go;
        run.recorded = o;
        return Flow::Stop;
    }
};

// A field without a format spec formats under the empty format spec, as if it were a node
// bound to the empty string: such a node counts against the depth and value limits
// like any other.
InferOutcome infer_empty_spec(FieldRun& run, ValueConsumer each) {
    if (at_max_depth(run.graph))
        return raised(InferenceErrorKind::Recursion);
    std::uint32_t& counter = *run.ctx->value_counter;
    if (counter > kMaxValuesPerChain) {
        each(Value::uninferable());
        return InferOutcome::Done;
    }
    Flow f = each(str_constant(""));
    if (f == Flow::Stop)
        return InferOutcome::Stopped;
    ++counter;
    return InferOutcome::Done;
}

InferOutcome infer_field(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                         ValueConsumer consumer, bool text_only) {
    nodes::FormattedValue field;
    {
        Rc<GraphModule> module = module_by_id(graph, m);
        field = module->tree.nodes[n].as<nodes::FormattedValue>();
    }
    FieldRun run{graph, {m, field.value}, ctx, consumer, text_only};
    EachSpecValue each{run};
    InferOutcome spec_outcome = field.format_spec
                                    ? infer_node(graph, m, *field.format_spec, ctx, each)
                                    : infer_empty_spec(run, each);
    if (run.recorded)
        return is_raised(*run.recorded) ? *run.recorded : InferOutcome::Stopped;
    return spec_outcome;
}

} // namespace

InferOutcome infer_formatted_value_node(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx, ValueConsumer consumer) {
    return infer_field(graph, m, n, ctx, consumer, false);
}

InferOutcome infer_formatted_value_text(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx, ValueConsumer consumer) {
    return infer_field(graph, m, n, ctx, consumer, true);
}

InferOutcome infer_joined_str_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                   ValueConsumer consumer) {
    NodeList parts;
    {
        Rc<GraphModule> module = module_by_id(graph, m);
        parts = module->tree.nodes[n].as<nodes::JoinedStr>().values;
    }
    if (parts.empty())
        return outcome_of(consumer(str_constant("")));
    bool produced = false;
    CollapseUninferablePlaceholder collapse{graph, produced, consumer};
    if (parts.size() == 1) {
        UninferableToPlaceholder placeholder{graph, collapse};
        return infer_fstring_part(graph, {m, parts[0]}, ctx, placeholder, placeholder, false);
    }
    JoinedStrRun run{graph, parts, m, ctx, collapse};
    std::uint8_t result = kNoRecordedOutcome;
    InferJoinedStrParts first{run, 0, result};
    InferOutcome o = infer_fstring_part(graph, {m, parts[0]}, ctx, first, first, true);
    return result != kNoRecordedOutcome ? static_cast<InferOutcome>(result) : o;
}

} // namespace vexorin
