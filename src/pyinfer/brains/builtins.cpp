/*
 * Works out what a call to a Python builtin gives, chosen by the builtin's name, without running
 * the call. The dispatcher at the end reads the call's positional arguments and hands them, or the
 * call node itself, to one handler, which infers what it needs and builds a result. Two kinds of
 * failure are kept apart: an empty optional means the handler gives no answer, while an
 * Uninferable result is itself an answer. No state is kept here between calls; what is shared
 * passes through the graph and the context. The number parser and the length computation also
 * serve callers outside the anonymous namespace.
 */
#include "pyinfer/brains/builtins.h"

#include <string>

#include "pyast/unicode.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/brains/containers.h"
#include "pyinfer/brains/object_model.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/classattr.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/protocols/bigint.h"
#include "pyinfer/protocols/value_type.h"

namespace vexorin {

namespace {

Value const_of(ConstValue c) {
    return Value::constant(make_rc<ConstValue>(std::move(c)));
}

InferredValues answer_const(ConstValue c) {
    return single_value_result(const_of(std::move(c)));
}

// With no argument the answer is False, as in Python, and more than one gives no answer. An
// argument that cannot be inferred, or whose truth stays unknown, gives Uninferable rather than an
// empty optional.
std::optional<InferredValues> brain_bool(ModuleGraph& graph, const std::vector<GNode>& args,
                                         const ContextRef& ctx) {
    if (args.size() > 1)
        return std::nullopt;
    if (args.empty())
        return answer_const(ConstValue::boolean(false));
    std::optional<Value> v = first_value_under(graph, args[0], ctx);
    if (!v || v->is_uninferable())
        return uninferable_result();
    switch (truth_value_of(graph, *v, ctx)) {
    case TruthValue::False:
        return answer_const(ConstValue::boolean(false));
    case TruthValue::True:
        return answer_const(ConstValue::boolean(true));
    case TruthValue::Unknown:
        break;
    }
    return uninferable_result();
}

// Only the first value inferred for the argument decides; later values of the same node are not
// asked for.
std::optional<InferredValues> brain_callable(ModuleGraph& graph, const std::vector<GNode>& args,
                                             const ContextRef& ctx) {
    if (args.size() != 1)
        return std::nullopt;
    std::optional<Value> v = first_value_under(graph, args[0], ctx);
    if (!v || v->is_uninferable())
        return uninferable_result();
    return answer_const(ConstValue::boolean(value_is_callable(graph, *v)));
}

// Answers the one-argument form only; the three-argument form, which builds a class, gets no
// answer.
std::optional<InferredValues> brain_type(ModuleGraph& graph, const std::vector<GNode>& args,
                                         const ContextRef& ctx) {
    if (args.size() != 1)
        return std::nullopt;
    return single_value_result(common_type_of_node(graph, args[0], ctx));
}

// The positional arguments are never read, so the constant tells a caller the type of the result
// and nothing about its text.
std::optional<InferredValues> brain_str(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx) {
    CallArguments call = inferred_call_arguments(graph, m, n, ctx);
    if (!inferable_keyword_arguments(call).empty())
        return std::nullopt;
    return answer_const(ConstValue::str(""));
}

// The number int() makes of a constant; the quirks stay: floats and the other kinds
// give 0, and so does a text CPython rejects.
ConstValue int_of_constant(const std::optional<ConstValue>& c) {
    // An empty optional means the value was no constant at all, for example an instance, and it
    // too counts as 0.
    if (!c)
        return ConstValue::integer(0);
    if (const bool* b = std::get_if<bool>(&c->data))
        return ConstValue::integer(*b ? 1 : 0);
    // Integers of both widths pass through unchanged, so a big one is not narrowed.
    if (std::holds_alternative<std::int64_t>(c->data) ||
        std::holds_alternative<ConstValue::BigInt>(c->data))
        return *c;
    if (const auto* s = std::get_if<ConstValue::Str>(&c->data))
        return python_int_of_text(s->utf8).value_or(ConstValue::integer(0));
    return ConstValue::integer(0);
}

// Unlike bool(), an argument that cannot be inferred gives an empty optional here, not
// Uninferable. A value that is inferred but is not a constant still gets an answer, through the
// zero of int_of_constant.
std::optional<InferredValues> brain_int(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx) {
    CallArguments call = inferred_call_arguments(graph, m, n, ctx);
    if (!inferable_keyword_arguments(call).empty())
        return std::nullopt;
    std::vector<Definition> positional = inferable_positional_arguments(call);
    if (positional.empty())
        return answer_const(ConstValue::integer(0));
    std::optional<Value> v;
    // An argument is either a node still to be inferred or a value already at hand, which is used
    // as it is.
    if (const GNode* node = positional[0].as_node())
        v = first_value_under(graph, *node, ctx);
    else
        v = *positional[0].as_value();
    if (!v || v->is_uninferable())
        return std::nullopt;
    return answer_const(int_of_constant(value_constant(graph, *v)));
}

std::optional<InferredValues> brain_len(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx) {
    CallArguments call = inferred_call_arguments(graph, m, n, ctx);
    if (!inferable_keyword_arguments(call).empty())
        return std::nullopt;
    std::vector<Definition> positional = inferable_positional_arguments(call);
    if (positional.size() != 1)
        return std::nullopt;
    std::optional<std::int64_t> length = length_of_value(graph, positional[0], ctx);
    if (!length)
        return std::nullopt;
    return answer_const(ConstValue::integer(*length));
}

std::optional<InferredValues> brain_slice(ModuleGraph& graph, const std::vector<GNode>& args,
                                          const ContextRef& ctx) {
    if (args.empty() || args.size() > 3)
        return std::nullopt;
    std::vector<std::optional<Value>> values = slice_argument_values(graph, args, ctx);
    std::optional<ConstValue> bounds[3];
    // The check on the argument count above keeps i within the three bounds. A bound whose
    // argument was not given stays empty, which differs from an explicit None, kept as a None
    // constant.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i] || values[i]->is_uninferable())
            return std::nullopt;
        std::optional<ConstValue> c = value_constant(graph, *values[i]);
        if (!c)
            return std::nullopt;
        // One argument of another type, such as a str or a float, gives up the whole slice rather
        // than just its bound.
        const ConstTag tag = c->tag();
        if (tag != ConstTag::None && tag != ConstTag::Bool && tag != ConstTag::Int)
            return std::nullopt;
        bounds[i] = std::move(c);
    }
    return single_value_result(Value::slice(make_rc<SliceBounds>(
        SliceBounds{std::move(bounds[0]), std::move(bounds[1]), std::move(bounds[2])})));
}

// The length a `__len__` result stands for, as len() would take it.
std::optional<std::int64_t> length_of_len_result(ModuleGraph& graph, const Value& result,
                                                 const ContextRef& ctx) {
    // Only a 64-bit integer constant is taken as a length; a bool or a big integer is a different
    // alternative of the constant and gives none.
    if (std::optional<ConstValue> c = value_constant(graph, result)) {
        if (const std::int64_t* i = std::get_if<std::int64_t>(&c->data))
            return *i;
        return std::nullopt;
    }
    if (result.kind() != ValueKind::Instance)
        return std::nullopt;
    // An instance with builtins.int among its class's ancestors carries no number that is read
    // here, so it counts as length 0.
    std::optional<GNode> cls = class_of_value(graph, result);
    if (cls && class_has_ancestor_named(graph, *cls, "builtins.int", ctx))
        return 0;
    return std::nullopt;
}

// Looks `__len__` up on the type of the value, as Python does for special methods, then infers a
// call of the first method found and reads the first value of that call.
std::optional<std::int64_t> length_by_dunder(ModuleGraph& graph, const Value& v,
                                             const ContextRef& ctx) {
    std::optional<GNode> cls = type_of_value(graph, v, ctx);
    if (!cls)
        return std::nullopt;
    const SymId len_name = intern_name(graph, "__len__");
    std::optional<Value> method;
    // The consumer is a temporary that is only borrowed, which is enough because it lives until
    // this call returns. The outcome is not needed: a lookup that raises before its first value
    // leaves `method` empty.
    infer_class_attribute(graph, cls->m, cls->n, len_name, ctx, true, KeepFirstValue{method});
    if (!method)
        return std::nullopt;
    std::optional<Value> result;
    InferOutcome o = infer_call_depth_guarded(graph, *method, std::nullopt,
                                              clone_inference_context(ctx), KeepFirstValue{result});
    // The value is tested before the outcome, since a run that gave one ends Stopped. Without a
    // value, a raised run has no length, while one that simply finished counts as 0.
    if (!result)
        return is_raised(o) ? std::nullopt : std::optional<std::int64_t>(0);
    return length_of_len_result(graph, *result, ctx);
}

std::optional<std::int64_t> code_point_count(std::string_view utf8) {
    std::int64_t count = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so each character counts once, at
    // its lead byte. For U+00E9, stored as C3 A9, C3 counts and A9 does not, giving 1.
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The value of the decimal digit `cp` (a character of category Nd): digits come in
// runs of ten from zero, so the distance from the start of its run gives it.
int decimal_digit_value(char32_t cp) {
    if (cp < 0x80)
        return static_cast<int>(cp - U'0');
    // Walks back over neighbouring decimal digits, at most 59 steps. U+0665 stops at U+0660 and
    // gives 5. Runs may touch, as the mathematical digits from U+1D7CE do, so the walk can cross
    // into earlier runs and the remainder by ten corrects that: U+1D7D9 lies 11 past U+1D7CE and
    // gives 1.
    char32_t start = cp;
    while (start > 0 && unicode::is_decimal(start - 1) && cp - (start - 1) < 60)
        --start;
    return static_cast<int>((cp - start) % 10);
}

// An empty result means the entry holds a value instead, which length_of_value then reads with
// as_value.
std::optional<GNode> callee_free_node(const Definition& d) {
    if (const GNode* g = d.as_node())
        return *g;
    return std::nullopt;
}

} // namespace

// Only the value is passed on, so callers see a run that raised and a run without values alike, as
// an empty optional.
std::optional<Value> first_value_under(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    return first_value_of_node(graph, node.m, node.n, ctx).value;
}

// Accepts surrounding whitespace, one optional sign, and decimal digits of any script with single
// underscores between them; anything else gives an empty optional. For example " -1_000 " collects
// the digits "1000" and gives -1000.
std::optional<ConstValue> python_int_of_text(std::string_view utf8) {
    std::string digits;
    bool negative = false;
    std::size_t pos = 0;
    auto at_space = [&](std::size_t p) {
        return unicode::is_space(unicode::decode_utf8(utf8, p).cp);
    };
    while (pos < utf8.size() && at_space(pos))
        pos += unicode::decode_utf8(utf8, pos).len;
    if (pos < utf8.size() && (utf8[pos] == '+' || utf8[pos] == '-')) {
        negative = utf8[pos] == '-';
        ++pos;
    }
    bool after_underscore = false;
    while (pos < utf8.size()) {
        const unicode::Utf8Char ch = unicode::decode_utf8(utf8, pos);
        if (ch.valid && ch.cp == U'_') {
            // Refuses an underscore before the first digit, as in "_1", and a second one in a row,
            // as in "1__0".
            if (digits.empty() || after_underscore)
                return std::nullopt;
            after_underscore = true;
        } else if (ch.valid && unicode::is_decimal(ch.cp)) {
            // Digits of every script are stored as ASCII, which gives the later parse one plain
            // form to read.
            digits += static_cast<char>('0' + decimal_digit_value(ch.cp));
            after_underscore = false;
        } else {
            // Not yet a failure: the character may begin the trailing whitespace. In "12 3" the
            // loop stops at the space, the skip below stops at the 3, and the check for the end of
            // the text refuses it.
            break;
        }
        pos += ch.len;
    }
    // A flag still set here means a trailing underscore, as in "1_". The limit counts leading
    // zeros too, since they are collected like other digits.
    if (digits.empty() || after_underscore || digits.size() > kMaxDecimalLiteralDigits)
        return std::nullopt;
    while (pos < utf8.size() && at_space(pos))
        pos += unicode::decode_utf8(utf8, pos).len;
    if (pos != utf8.size())
        return std::nullopt;
    std::optional<Limbs> magnitude = parse_decimal_limbs(digits);
    if (!magnitude)
        return std::nullopt;
    // The sign is dropped for a zero magnitude, so "-0" gives plain 0.
    return int_const_of(BigInt{negative && compare_limbs(*magnitude, Limbs{}) != 0, *magnitude});
}

// Tries the cheap sources first: the constant's own text or bytes, then the elements of a
// sequence, then the pairs of a dict. Only when none of them fits is `__len__` inferred.
std::optional<std::int64_t> length_of_value(ModuleGraph& graph, const Definition& entry,
                                            const ContextRef& ctx) {
    std::optional<Value> v;
    if (std::optional<GNode> node = callee_free_node(entry))
        v = infer_only_value(graph, *node, clone_inference_context(ctx));
    else
        v = *entry.as_value();
    if (!v || v->is_uninferable())
        return std::nullopt;
    // Text is measured in code points and bytes in bytes. Other constants, such as integers, fall
    // through to the later steps.
    if (std::optional<ConstValue> c = value_constant(graph, *v)) {
        if (const auto* s = std::get_if<ConstValue::Str>(&c->data))
            return code_point_count(s->utf8);
        if (const auto* b = std::get_if<ConstValue::Bytes>(&c->data))
            return static_cast<std::int64_t>(b->bytes.size());
    }
    const ValueKind k = v->kind();
    // The node is asked for its kind only when it stands for the value itself; for an instance,
    // say, node() is the class.
    const NodeKind nk = k == ValueKind::NodeRef ? node_kind(graph, v->node()) : NodeKind::Unknown;
    const bool sequence_like = k == ValueKind::SequenceValue || k == ValueKind::FrozenSet ||
                               nk == NodeKind::Set || nk == NodeKind::List || nk == NodeKind::Tuple;
    // A sequence whose elements cannot be had does not fail here but goes on to the steps below.
    if (sequence_like)
        if (std::optional<ValueList> elements = sequence_elements(graph, *v))
            return static_cast<std::int64_t>(elements->size());
    if (std::optional<DictEntries> pairs = dict_items_of_value(graph, *v))
        return static_cast<std::int64_t>(pairs->size());
    return length_by_dunder(graph, *v, ctx);
}

// Gives one entry per argument, in order, and keeps the empty ones, so brain_slice can match
// entries to bounds by index.
std::vector<std::optional<Value>>
slice_argument_values(ModuleGraph& graph, const std::vector<GNode>& args, const ContextRef& ctx) {
    std::vector<std::optional<Value>> out;
    out.reserve(args.size());
    for (GNode a : args)
        out.push_back(infer_only_value(graph, a, ctx));
    return out;
}

// An empty result covers both a name not handled here and a handler that gave no answer; the
// caller cannot tell them apart.
std::optional<InferredValues> infer_builtin_call(ModuleGraph& graph, std::string_view name, ModId m,
                                                 NodeId n, const ContextRef& ctx) {
    const std::vector<GNode> args = call_node_arguments(graph, m, n).positional;
    if (name == "bool")
        return brain_bool(graph, args, ctx);
    if (name == "callable")
        return brain_callable(graph, args, ctx);
    if (name == "type")
        return brain_type(graph, args, ctx);
    if (name == "str")
        return brain_str(graph, m, n, ctx);
    if (name == "int")
        return brain_int(graph, m, n, ctx);
    if (name == "len")
        return brain_len(graph, m, n, ctx);
    if (name == "slice")
        return brain_slice(graph, args, ctx);
    if (name == "list")
        return container_call(graph, args, m, n, ContainerKind::List, ctx);
    if (name == "tuple")
        return container_call(graph, args, m, n, ContainerKind::Tuple, ctx);
    if (name == "set")
        return container_call(graph, args, m, n, ContainerKind::Set, ctx);
    if (name == "frozenset")
        return container_call(graph, args, m, n, ContainerKind::FrozenSet, ctx);
    if (name == "dict")
        return dict_call(graph, m, n, ctx);
    if (name == "super")
        return brain_super(graph, args, m, n, ctx);
    if (name == "property")
        return brain_property(graph, args, ctx);
    if (name == "getattr")
        return brain_getattr(graph, args, ctx);
    if (name == "hasattr")
        return brain_hasattr(graph, args, ctx);
    // One function serves both checks; its last argument is true for issubclass.
    if (name == "isinstance")
        return brain_isinstance(graph, m, n, ctx, false);
    if (name == "issubclass")
        return brain_isinstance(graph, m, n, ctx, true);
    return std::nullopt;
}

} // namespace vexorin
