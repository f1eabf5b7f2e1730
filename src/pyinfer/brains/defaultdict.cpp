/*
 * Answers a call that is the direct child of an assignment from its `default` or `default_factory`
 * keyword. A lone default is inferred where it stands. A factory written as a dotted name or a
 * lambda becomes a call in a small stub module, which is placed under the assignment and inferred.
 * If no stub can be made, the factory is inferred and its values are called one by one, with
 * builtin container classes giving empty containers at once.
 */
#include "pyinfer/brains/defaultdict.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/brains/dispatch.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/transforms/node_source.h"

namespace vexorin {

namespace {

struct FactoryKeywords {
    std::optional<NodeId> default_value;
    std::optional<NodeId> factory;
};

FactoryKeywords factory_keywords(const GraphModule& module, const nodes::Call& call) {
    FactoryKeywords out;
    for (NodeId k : call.keywords) {
        const Node& node = module.tree.node(k);
        if (node.kind != NodeKind::Keyword)
            continue;
        const auto& kw = node.as<nodes::Keyword>();
        // A `**` mapping has no name and is passed over, so a `default` hidden inside it counts as
        // absent.
        if (!kw.arg)
            continue;
        const std::string_view name = atom_view(module.tree, *kw.arg);
        if (name == "default")
            out.default_value = kw.value;
        else if (name == "default_factory")
            out.factory = kw.value;
    }
    return out;
}

std::optional<std::string> factory_stub_text(const ModuleGraph& graph, ModId m, NodeId factory) {
    // The factory `collections.OrderedDict` gives the text `collections.OrderedDict()`, an
    // expression statement from which stub_source_value takes the call node.
    if (std::optional<std::string> dotted = dotted_name_of_expr(graph, m, factory))
        return *dotted + "()\n";
    if (node_kind(graph, {m, factory}) != NodeKind::Lambda)
        return std::nullopt;
    if (std::optional<std::string> source = node_source_lines(graph, m, factory))
        return wrap_lambda_call_text(*source);
    return std::nullopt;
}

// The empty container a builtin container class gives when called.
std::optional<Value> empty_builtin_container(const ModuleGraph& graph, const Value& v) {
    if (v.kind() != ValueKind::NodeRef)
        return std::nullopt;
    // The class is recognised by its node and not by its name, so a user's own class called `list`
    // is not taken for the builtin.
    Rc<const WellKnownBuiltins> known = well_known_builtins(graph);
    const GNode g = v.node();
    auto empty = [] { return make_rc<ValueList>(); };
    if (g == (*known)[WellKnown::List])
        return Value::sequence(SequenceKind::List, empty());
    if (g == (*known)[WellKnown::Tuple])
        return Value::sequence(SequenceKind::Tuple, empty());
    if (g == (*known)[WellKnown::Set])
        return Value::sequence(SequenceKind::Set, empty());
    if (g == (*known)[WellKnown::Dict])
        return Value::dict(make_rc<DictEntries>());
    if (g == (*known)[WellKnown::Frozenset])
        return Value::frozen_set(empty());
    return std::nullopt;
}

InferredValues call_factory_values(ModuleGraph& graph, GNode factory, const ContextRef& ctx) {
    ValueList factories;
    infer_node(graph, factory.m, factory.n, ctx, CollectValue{factories});
    ValueList out;
    for (const Value& f : factories) {
        if (std::optional<Value> empty = empty_builtin_container(graph, f)) {
            out.push_back(std::move(*empty));
            continue;
        }
        if (f.is_uninferable()) {
            out.push_back(f);
            continue;
        }
        // The factory is called without arguments. Clearing the bound value and setting a new call
        // context keeps a receiver or arguments of an outer call from reaching this one.
        ContextRef call_ctx = clone_inference_context(ctx);
        *call_ctx->bound_value.write() = std::nullopt;
        *call_ctx->call_context.write() = new_call_context(graph, {}, {}, f);
        // At the depth limit this factory adds nothing, but the loop goes on, because builtin
        // containers and uninferable values need no further depth.
        if (at_max_depth(graph))
            continue;
        const DepthGuard deeper(graph);
        infer_call_of_value(graph, f, std::nullopt, call_ctx, CollectValue{out});
    }
    return InferredValues{std::move(out), InferOutcome::Done};
}

} // namespace

// The parentheses make the call apply to the lambda: `lambda: []` becomes `(lambda: [])()`,
// whereas `lambda: []()` would call the list inside its body.
std::string wrap_lambda_call_text(std::string_view text) {
    std::string out = "(";
    out += text;
    out += ")()\n";
    return out;
}

std::optional<InferredValues> brain_defaultdict_factory(ModuleGraph& graph, ModId m, NodeId n,
                                                        const ContextRef& ctx) {
    Rc<GraphModule> module = module_by_id(graph, m);
    const Node& node = module->tree.node(n);
    if (node.kind != NodeKind::Call)
        return std::nullopt;
    const NodeId parent = node.parent;
    const NodeKind pk = module->tree.node(parent).kind;
    // Only the direct child of an assignment qualifies: in `x = [field(default=1)]` the call's
    // parent is the list, so there is no answer.
    if (parent == n || (pk != NodeKind::Assign && pk != NodeKind::AnnAssign))
        return std::nullopt;
    const FactoryKeywords k = factory_keywords(*module, node.as<nodes::Call>());
    if (k.default_value && !k.factory)
        return infer_all_values(graph, {m, *k.default_value}, ctx);
    // A lone default has returned above, so equal flags here mean both keywords or neither, as in
    // `field()`.
    if (k.default_value.has_value() == k.factory.has_value())
        return uninferable_result();
    if (std::optional<std::string> text = factory_stub_text(graph, m, *k.factory))
        if (std::optional<GNode> stub = stub_source_value(graph, *text)) {
            // The stub is a module of its own. This override has to be in place before the stub is
            // inferred, or its names would be looked up in the stub and not where the assignment
            // stands.
            graph.overlays.parent_overrides.write()->insert_or_assign(*stub, GNode{m, parent});
            return infer_all_values(graph, *stub, ctx);
        }
    // Reached when the factory is neither a dotted name nor a lambda with source text, or when the
    // stub gave no node.
    return call_factory_values(graph, {m, *k.factory}, ctx);
}

} // namespace vexorin
