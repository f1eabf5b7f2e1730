/*
 * Joins the parts of an f-string by nested consumers. Each value of one part is appended to a
 * buffer shared through `JoinedStrRun`, the next part is inferred inside that call, and the last
 * part hands on the whole text, after which each level cuts the buffer back. Values 'a', 'b'
 * followed by '1', '2' thus come out as "a1", "a2", "b1", "b2". Small adapters around the consumer
 * swap values without a constant for placeholder text and turn the first text holding it into an
 * uninferable value.
 */
#include "pyinfer/infer/fstring_parts.h"

#include <string>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/infer/dispatch.h"
#include "pyinfer/infer/format_spec.h"
#include "pyinfer/infer/fstring.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

bool holds_placeholder(const ModuleGraph& graph, const Value& v) {
    if (v.is_uninferable())
        return true;
    const ConstValue* c = value_constant_ptr(graph, v);
    const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr;
    // Searches anywhere in the text, since a joined string carries the placeholder among its other
    // parts.
    return s && s->utf8.find(kUninferablePlaceholder) != std::string::npos;
}

} // namespace

Value str_constant(std::string text) {
    return Value::constant(make_rc<ConstValue>(ConstValue::str(std::move(text))));
}

std::string part_value_text(const ModuleGraph& graph, const Value& v) {
    const ConstValue* c = value_constant_ptr(graph, v);
    if (!c)
        return std::string(kUninferablePlaceholder);
    // A constant that cannot be formatted under the empty spec adds no text, unlike a value
    // without a constant, which adds the placeholder.
    return format_const(*c, "").value_or("");
}

namespace {

// The part's text: a string is its own text under the empty format spec, so it is
// read in place (texts near the size limit are tens of megabytes); any other value
// is formatted into `storage`.
std::string_view part_text_in_place(const ModuleGraph& graph, const Value& v,
                                    std::string& storage) {
    // The view may point into the constant or into `storage`, so the caller keeps both `v` and
    // `storage` alive while reading it.
    if (const ConstValue* c = value_constant_ptr(graph, v))
        if (const auto* s = std::get_if<ConstValue::Str>(&c->data))
            return s->utf8;
    storage = part_value_text(graph, v);
    return storage;
}

} // namespace

Flow UninferableToPlaceholder::operator()(Value v) {
    if (!value_constant_ptr(graph, v))
        return inner(str_constant(std::string(kUninferablePlaceholder)));
    return inner(std::move(v));
}

Flow CollapseUninferablePlaceholder::operator()(Value v) {
    // Only the first such value is replaced; once `produced` is set, later texts with the
    // placeholder pass unchanged.
    if (!produced && holds_placeholder(graph, v)) {
        produced = true;
        return inner(Value::uninferable());
    }
    return inner(std::move(v));
}

Flow ClassesAsInstances::operator()(Value v) {
    // Settled before the call below, which may move `v` away.
    const bool is_class =
        v.kind() == ValueKind::NodeRef && node_kind(graph, v.node()) == NodeKind::ClassDef;
    Flow f = inner(as_instance && is_class ? instance_of_class(graph, v.node()) : std::move(v));
    if (f == Flow::Stop)
        stopped = true;
    return f;
}

// Values go to `into`; `direct` gets one uninferable value when the part ends in an inference or
// name error, even after it has yielded values. Other raised outcomes, such as recursion, go back
// to the caller.
InferOutcome infer_fstring_part(ModuleGraph& graph, GNode part, const ContextRef& ctx,
                                ValueConsumer into, ValueConsumer direct, bool text_only) {
    bool stopped = false;
    ForwardValueNotingStop recorder{into, stopped};
    // A field that already has a value bound to its node takes the general path, so that the bound
    // value is not bypassed.
    const bool field = text_only && node_kind(graph, part) == NodeKind::FormattedValue &&
                       !value_bound_to_node(graph, part);
    InferOutcome o = field ? infer_formatted_value_text(graph, part.m, part.n, ctx, recorder)
                           : infer_by_kind(graph, part.m, part.n, ctx, recorder);
    // Checked before the outcome, so nothing more is sent to a consumer that has asked to stop.
    if (stopped)
        return InferOutcome::Stopped;
    if (o == raised(InferenceErrorKind::Inference) || o == raised(InferenceErrorKind::NameError))
        return outcome_of(direct(Value::uninferable()));
    return o;
}

namespace {

// Where a level's text starts, to give the buffer back to it afterwards.
struct JoinedTextMark {
    // Bytes really in the buffer. `length` also counts text left out for passing the limit, so the
    // two part once a join grows too long.
    std::size_t stored;
    std::size_t length;
};

JoinedTextMark append_part_text(JoinedStrRun& run, const Value& v) {
    const JoinedTextMark mark{run.text.size(), run.length};
    std::string storage;
    const std::string_view text = part_text_in_place(run.graph, v, storage);
    // Counted even when not appended. Deeper levels only add to `length`, so they append nothing
    // either, and the last one sees that the limit was passed.
    run.length += text.size();
    if (run.length <= kMaxConstTextBytes)
        run.text.append(text);
    return mark;
}

void give_back(JoinedStrRun& run, JoinedTextMark mark) {
    run.text.resize(mark.stored);
    run.length = mark.length;
}

Flow hand_on_joined_text(JoinedStrRun& run) {
    // Copies the buffer, which the levels go on reusing for the next combination.
    Value joined = run.length <= kMaxConstTextBytes ? str_constant(run.text) : Value::uninferable();
    Flow f = run.inner(std::move(joined));
    if (f == Flow::Stop)
        run.stopped = true;
    return f;
}

// Infers part `next` into its level; Stop once that level asked to stop or a part
// raised, with the reason written to `result`.
Flow join_next_part(JoinedStrRun& run, std::size_t next, std::uint8_t& result) {
    std::uint8_t nested_result = kNoRecordedOutcome;
    InferJoinedStrParts nested{run, next, nested_result};
    InferOutcome level = infer_fstring_part(run.graph, {run.module, run.parts[next]}, run.context,
                                            nested, nested, true);
    // A deeper failure reaches this level as a mere Stop, which `infer_fstring_part` reports as
    // Stopped; the recorded outcome restores the real reason.
    if (nested_result != kNoRecordedOutcome)
        level = static_cast<InferOutcome>(nested_result);
    // Tested first, so a stop asked for by the final consumer is not taken for an error in a part.
    if (run.stopped) {
        result = static_cast<std::uint8_t>(InferOutcome::Stopped);
        return Flow::Stop;
    }
    if (is_raised(level)) {
        result = static_cast<std::uint8_t>(level);
        return Flow::Stop;
    }
    return Flow::Go;
}

} // namespace

Flow InferJoinedStrParts::operator()(Value v) {
    const JoinedTextMark mark = append_part_text(run, v);
    const Flow f = index + 1 == run.parts.size() ? hand_on_joined_text(run)
                                                 : join_next_part(run, index + 1, result);
    // Runs on Stop as well. Deeper levels have already cut back their own text, so the mark still
    // fits the buffer.
    give_back(run, mark);
    return f;
}

} // namespace vexorin
