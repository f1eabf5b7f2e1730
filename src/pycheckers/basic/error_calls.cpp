// Call errors: code after a call that never returns, format() on print's result,
// exec and eval, reversed() of a non-sequence, instantiating an abstract class.
#include <string>

#include "pycheckers/basic/errors.h"
#include "pycheckers/common/abstract_classes.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {
namespace {

using K = NodeKind;

// format() called on the result of print(): the value has no single inferred value
// and is a print call.
void check_misplaced_format(CheckerCtx& ctx, GNode call) {
    // The node must already be known to be a Call, since its payload is read untested;
    // check_basic_call makes sure of that first.
    const Tree& tree = module_tree(ctx.graph, call.m);
    const Node& func = tree.node(tree.node(call.n).as<nodes::Call>().func);
    // In `print("{}").format(1)` the outer call's function is the attribute `format`, and the
    // attribute's value is the inner call to the name `print`. The tests below follow that shape
    // from the outside in.
    if (func.kind != K::Attribute ||
        atom_view(tree, func.as<nodes::Attribute>().attrname) != "format")
        return;
    const NodeId object = func.as<nodes::Attribute>().value;
    // A receiver with one known value is left alone; the purely syntactic test for print is used
    // only when inference gives no single answer.
    if (infer_single_value_cached(ctx.graph, ctx.cache, {call.m, object}))
        return;
    const Node& o = tree.node(object);
    if (o.kind != K::Call)
        return;
    const Node& callee = tree.node(o.as<nodes::Call>().func);
    if (callee.kind == K::Name && atom_view(tree, callee.as<nodes::Name>().name) == "print")
        report(ctx, msg::misplaced_format_function, call, Where::Stored);
}

// The program defines the name itself, in the call's frame or at module level.
bool bound_locally(ModuleGraph& graph, GNode call, std::string_view name) {
    // Node 0 of a module's tree serves as the module itself, so the second query asks about
    // module-level names. A binding in either place means the name may no longer be the builtin.
    GNode frame = node_frame(graph, call);
    return scope_binds(graph, frame, name) || scope_binds(graph, {call.m, 0}, name);
}

// A value that refers to a node is judged by the module holding that node, while any other value
// is judged by the qualified name of its type.
bool value_is_builtin(ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::NodeRef)
        return module_by_id(graph, v.node().m)->name == "builtins";
    std::optional<std::string> type = value_type_name(graph, v);
    return type && has_builtins_prefix(*type);
}

// reversed(iter(x)) where the inner call has no single value.
void check_reversed_of_uninferred_call(CheckerCtx& ctx, GNode call, GNode arg) {
    const Node& a = graph_node(ctx.graph, arg);
    if (a.kind != K::Call)
        return;
    const NodeId func = a.as<nodes::Call>().func;
    std::optional<Value> first;
    // The callee may have several possible values; the first one found is enough and decides the
    // outcome.
    infer_node(ctx.graph, arg.m, func, new_inference_context(ctx.graph), KeepFirstValue{first});
    if (!first)
        return;
    // Both tests are needed: the name alone would also match an `iter` that the program defines
    // for itself.
    if (value_name(ctx.graph, *first) == "iter" && value_is_builtin(ctx.graph, *first))
        report(ctx, msg::bad_reversed_sequence, call, Where::Stored);
}

// Every listed name must be found, and the first one missing ends the search with false.
bool has_member_group(ModuleGraph& graph, const Value& v,
                      std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (!lookup_value_member(graph, v, intern_name(graph, name)))
            return false;
    return true;
}

bool has_abcmeta_kind(ModuleGraph& graph, GNode cls) {
    ClassVisitedSet visited;
    std::optional<Value> meta = find_metaclass(graph, cls, visited, ContextRef());
    // The ancestors are searched for abc.ABC only when no metaclass was found. Once there is one,
    // its type name alone decides.
    if (!meta) {
        for (GNode a : ancestor_list(graph, cls, true, new_inference_context(graph)))
            if (node_qualified_name_is(graph, a, "abc.ABC"))
                return true;
        return false;
    }
    std::optional<std::string> type = value_type_name(graph, *meta);
    // An absent type name compares unequal to both strings and so gives false. The module _py_abc
    // holds the pure Python form of ABCMeta.
    return type == "abc.ABCMeta" || type == "_py_abc.ABCMeta";
}

} // namespace

bool has_builtins_prefix(std::string_view text) {
    // The prefix with its dot is nine characters long, so the bare word "builtins" with eight
    // fails and "builtins.str" passes.
    return text.size() > 8 && text.starts_with("builtins.");
}

void check_basic_call(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode call{m, n};
    // This test precedes the Call check below, so it also covers other node kinds. The report goes
    // to the statement after the call; when the call is last in its block there is nothing to
    // report.
    if (is_never_returning_call(ctx.graph, ctx.cache, call))
        if (std::optional<GNode> next = next_sibling_statement(ctx.graph, call))
            report(ctx, msg::unreachable, *next, Where::Stored);
    if (graph_node(ctx.graph, call).kind != K::Call)
        return;
    check_misplaced_format(ctx, call);
    const Tree& tree = module_tree(ctx.graph, m);
    const Node& func = tree.node(tree.node(n).as<nodes::Call>().func);
    if (func.kind != K::Name)
        return;
    const std::string name = atom_text(tree, func.as<nodes::Name>().name);
    if (name != "exec" && name != "eval" && name != "reversed")
        return;
    // A name that the program binds for itself no longer stands for the builtin, so none of the
    // three checks applies.
    if (bound_locally(ctx.graph, call, name))
        return;
    if (name == "exec")
        report(ctx, msg::exec_used, call, Where::Stored);
    else if (name == "eval")
        report(ctx, msg::eval_used, call, Where::Stored);
    else
        check_bad_reversed_sequence(ctx, m, n);
}

// The called name is not tested here, so the caller must already know that it is `reversed`. Only
// the first positional argument matters, and a call without one is left alone.
void check_bad_reversed_sequence(CheckerCtx& ctx, ModId m, NodeId n) {
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != K::Call || node.as<nodes::Call>().args.empty())
        return;
    const GNode call{m, n};
    const GNode arg{m, node.as<nodes::Call>().args.front()};
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, arg);
    if (!v) {
        check_reversed_of_uninferred_call(ctx, call, arg);
        return;
    }
    // Nothing is known about such a value, so it gets no report.
    if (v->is_uninferable())
        return;
    if (v->kind() == ValueKind::NodeRef) {
        K k = graph_node(ctx.graph, v->node()).kind;
        if (k == K::List || k == K::Tuple)
            return;
    }
    // Ordered sequences can be reversed. A set falls through to the member test: in `reversed({1,
    // 2})` it has __len__ but neither __getitem__ nor __reversed__, and is reported.
    if (v->kind() == ValueKind::SequenceValue && v->sequence_kind() != SequenceKind::Set)
        return;
    // Python's reversed() accepts either protocol: __getitem__ together with __len__, or
    // __reversed__ alone.
    if (has_member_group(ctx.graph, *v, {"__getitem__", "__len__"}) ||
        has_member_group(ctx.graph, *v, {"__reversed__"}))
        return;
    report(ctx, msg::bad_reversed_sequence, call, Where::Stored);
}

// All possible callees are collected, so one call through a name that may mean two abstract
// classes can be reported once for each.
void check_abstract_instantiation(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != K::Call)
        return;
    const GNode call{m, n};
    RunValues callees;
    InferOutcome outcome =
        infer_node(ctx.graph, m, node.as<nodes::Call>().func, new_inference_context(ctx.graph),
                   CollectInto<RunValues>{callees});
    // When inference ends in an error, the values gathered before it are dropped as well.
    if (is_raised(outcome))
        return;
    for (const Value& v : callees) {
        if (v.kind() != ValueKind::NodeRef || !is_classdef(ctx.graph, v.node()))
            continue;
        const GNode cls = v.node();
        // A class may name itself in a call within its own body, for instance in a factory method
        // that subclasses inherit, so such calls are passed over.
        if (enclosing_class(ctx.graph, call) == cls)
            continue;
        std::optional<AbstractMethods> left =
            inherited_abstract_methods_left(ctx.graph, ctx.cache, cls, true);
        if (!left || left->empty())
            continue;
        std::string name = node_name_string(ctx.graph, cls).value_or("");
        // Python refuses to instantiate a class with abstract methods only when its metaclass is
        // ABCMeta; without it the abstractmethod marks have no effect on the call.
        if (has_abcmeta_kind(ctx.graph, cls))
            report(ctx, msg::abstract_class_instantiated, {m, n}, Where::Reported, {name});
    }
}

} // namespace vexorin
