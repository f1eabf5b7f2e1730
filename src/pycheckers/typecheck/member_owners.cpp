// Missing members on classes, super objects and generators.  Each report looks
// for the member on every value first: one value that has it silences them all.
#include <unordered_set>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/typecheck/member.h"
#include "pycheckers/typecheck/member_report.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/getattr/super.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

std::string name_or_empty(const ModuleGraph& graph, GNode node) {
    return node_name_string(graph, node).value_or(std::string());
}

// The rest of a name mangled with the owner's name, when it is one.
std::optional<std::string_view> unmangled_rest(std::string_view attr, std::string_view owner) {
    // The empty owner is refused because starts_with("") is true, which would make "_x" look
    // mangled. With owner "Foo", "_Foo__bar" gives "__bar". The result is a view into attr and
    // lives no longer than its text.
    if (owner.empty() || !attr.starts_with("_") || !attr.substr(1).starts_with(owner))
        return std::nullopt;
    return attr.substr(1 + owner.size());
}

bool special_attribute_found(ModuleGraph& graph, const Value& owner, std::string_view name) {
    AttributeLookup found =
        special_attribute(graph, owner, intern_name(graph, name), ContextRef(), true);
    // A lookup that succeeds without a definition counts as not found.
    return found.found() && !found.definitions.empty();
}

bool super_attribute_found(ModuleGraph& graph, const Value& owner, std::string_view name) {
    bool any = false;
    // One value proves the member exists, so the callback stops the inference there. The outcome
    // of the call is not kept: an inference that fails before giving a value reads as "not found".
    infer_super_attribute(graph, owner, intern_name(graph, name), ContextRef(), [&](Value) {
        any = true;
        return Flow::Stop;
    });
    return any;
}

std::optional<GNode> super_object_class(ModuleGraph& graph, const Value& object) {
    // For the two instance kinds node() is taken as the class, and a reference to a class stands
    // for itself. Other values go through class_of_value, which may give none.
    if (object.kind() == ValueKind::Instance || object.kind() == ValueKind::ExceptionInstance)
        return object.node();
    if (object.kind() == ValueKind::NodeRef && is_classdef(graph, object.node()))
        return object.node();
    return class_of_value(graph, object);
}

// Whether the class the super object is bound to cannot be judged.
bool super_object_unknown(CheckerCtx& ctx, const Value& owner) {
    const Rc<SuperPayload>& payload = owner.super_payload();
    // A super value without a bound object, or one whose object has no class, is not called
    // unknown here. The remaining tests in super_value_excused then decide.
    if (!payload || !payload->object)
        return false;
    std::optional<GNode> cls = super_object_class(ctx.graph, *payload->object);
    if (!cls)
        return false;
    MroResult mro = compute_mro(ctx.graph, *cls, ContextRef(), 0);
    auto* order = std::get_if<std::vector<GNode>>(&mro);
    // A class whose resolution order fails counts as unknown, and so does one with a single
    // unknown base in its order: the member could come from there.
    if (!order)
        return true;
    for (GNode c : std::vector<GNode>(*order))
        if (!all_bases_known(ctx.graph, ctx.cache, c))
            return true;
    return false;
}

// True means no message for this value. The caller has already looked the name up on the super
// value and not found it, so these tests run for missing members alone.
bool super_value_excused(CheckerCtx& ctx, GNode attribute, const Value& owner,
                         std::string_view owner_name, std::string_view attr_name) {
    if (is_exception_handled(ctx.graph, ctx.cache, attribute, "AttributeError"))
        return true;
    if (mentions_mixin(owner_name))
        return true;
    if (std::holds_alternative<InferenceErrorKind>(super_mro(ctx.graph, owner)))
        return true;
    if (super_object_unknown(ctx, owner))
        return true;
    // For a mangled name the lookup of the rest is the whole answer, and the branch test below is
    // not reached. With owner "Base", "_Base__x" is excused when "__x" is found.
    if (std::optional<std::string_view> rest = unmangled_rest(attr_name, owner_name))
        return super_attribute_found(ctx.graph, owner, *rest);
    return in_statically_false_branch(ctx.graph, ctx.cache, attribute);
}

} // namespace

// Works in two passes: the first collects classes that lack the member, the second reports them.
// Nothing may be emitted in the first pass, because a later class that has the member returns at
// once and drops those collected before it.
void no_member_on_classes(CheckerCtx& ctx, GNode attribute, const ValueList& values,
                          std::string_view attr_name, std::uint32_t line) {
    ModuleGraph& graph = ctx.graph;
    const SymId sym = intern_name(graph, attr_name);
    std::vector<GNode> missing;
    for (const Value& v : values) {
        if (v.kind() != ValueKind::NodeRef || !is_classdef(graph, v.node()))
            continue;
        const GNode cls = v.node();
        const std::string owner_name = name_or_empty(graph, cls);
        // This class is passed over without a lookup. It is neither reported nor able to silence
        // the other values.
        if (is_argparse_namespace(graph, cls))
            continue;
        AttributeLookup found = class_getattr(graph, cls, sym, ContextRef(), true);
        if (found.found() && !found.definitions.empty())
            return;
        if (!owner_allows_missing_member(graph, ctx.cache, attribute, v, cls, owner_name,
                                         attr_name))
            missing.push_back(cls);
    }
    // Inference can give the same class more than once. The set lets each class through one time,
    // in the order found, and the suggestions are computed just for those.
    std::unordered_set<GNode, FxHash> reported;
    for (GNode cls : missing) {
        if (!reported.insert(cls).second)
            continue;
        emit_no_member(ctx, attribute, line, "Class", name_or_empty(graph, cls), attr_name,
                       member_name_suggestions(graph, cls, attr_name));
    }
}

// Follows the same two passes as the class report, but keeps names instead of nodes and does not
// merge equal ones: two super values that lack the member give two messages. No hint is passed, so
// the suffix is empty.
void no_member_on_super(CheckerCtx& ctx, GNode attribute, const ValueList& values,
                        std::string_view attr_name, std::uint32_t line) {
    ModuleGraph& graph = ctx.graph;
    std::vector<std::string> missing; // the owner name of each missing value
    for (const Value& v : values) {
        if (v.kind() != ValueKind::Super || !v.super_payload())
            continue;
        const std::string owner_name = name_or_empty(graph, v.super_payload()->this_class);
        // The lookup comes before the excuses, since a value that has the member must end the
        // whole report even when it would have been excused.
        if (super_attribute_found(graph, v, attr_name))
            return;
        if (!super_value_excused(ctx, attribute, v, owner_name, attr_name))
            missing.push_back(owner_name);
    }
    for (const std::string& owner_name : missing)
        emit_no_member(ctx, attribute, line, "Super of", owner_name, attr_name, "");
}

void no_member_on_generators(CheckerCtx& ctx, GNode attribute, const ValueList& values,
                             std::string_view attr_name, std::uint32_t line) {
    ModuleGraph& graph = ctx.graph;
    std::vector<GNode> missing;
    for (const Value& v : values) {
        if (v.kind() != ValueKind::Generator)
            continue;
        std::optional<GNode> cls = class_of_value(graph, v);
        if (!cls)
            continue;
        const std::string owner_name = name_or_empty(graph, *cls);
        if (special_attribute_found(graph, v, attr_name))
            return;
        // From here on each excuse skips just this value. The loop goes on, because a later
        // generator may still have the member and return.
        if (is_exception_handled(graph, ctx.cache, attribute, "AttributeError"))
            continue;
        if (mentions_mixin(owner_name))
            continue;
        // A mangled name is settled by looking up its rest, so it goes to the next value without
        // the branch test.
        if (std::optional<std::string_view> rest = unmangled_rest(attr_name, owner_name)) {
            if (!special_attribute_found(graph, v, *rest))
                missing.push_back(*cls);
            continue;
        }
        if (!in_statically_false_branch(graph, ctx.cache, attribute))
            missing.push_back(*cls);
    }
    // Goes over the values again instead of over missing, because the message word depends on
    // whether the value is asynchronous. Each class is reported once, worded after its first
    // generator value.
    std::unordered_set<GNode, FxHash> reported;
    for (const Value& v : values) {
        if (v.kind() != ValueKind::Generator)
            continue;
        std::optional<GNode> cls = class_of_value(graph, v);
        if (!cls || std::find(missing.begin(), missing.end(), *cls) == missing.end() ||
            !reported.insert(*cls).second)
            continue;
        emit_no_member(ctx, attribute, line, v.is_async() ? "AsyncGenerator" : "Generator",
                       name_or_empty(graph, *cls), attr_name, "");
    }
}

namespace {

using OwnerReport = void (*)(CheckerCtx&, GNode, const ValueList&, std::string_view, std::uint32_t);

void infer_and_report(OwnerReport report, CheckerCtx& ctx, ModId m, NodeId n,
                      std::string_view attr_name, std::uint32_t line) {
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Attribute)
        return;
    // The owner's ids are copied out before inference starts, and node is not used after it.
    const GNode owner{m, node.as<nodes::Attribute>().value};
    InferredValues values = infer_all_values(ctx.graph, owner, new_inference_context(ctx.graph));
    // Just the values are looked at, not the outcome: those found before an inference failed are
    // still passed to the report. With no values there is nothing to judge and no message.
    if (!values.values.empty())
        report(ctx, {m, n}, values.values, attr_name, line);
}

} // namespace

// Infers the owner on each call. A caller that already holds the values should call
// no_member_on_classes directly and save that work.
void report_no_member_on_classes(CheckerCtx& ctx, ModId m, NodeId n, std::string_view attr_name,
                                 std::uint32_t line) {
    infer_and_report(no_member_on_classes, ctx, m, n, attr_name, line);
}

void report_no_member_on_super(CheckerCtx& ctx, ModId m, NodeId n, std::string_view attr_name,
                               std::uint32_t line) {
    infer_and_report(no_member_on_super, ctx, m, n, attr_name, line);
}

void report_no_member_on_generators(CheckerCtx& ctx, ModId m, NodeId n, std::string_view attr_name,
                                    std::uint32_t line) {
    infer_and_report(no_member_on_generators, ctx, m, n, attr_name, line);
}

} // namespace vexorin
