/*
 * Works out what a binding target receives by looking at the syntax node that holds it. The
 * parent's kind selects a helper for statements, loops, with items, walruses, handlers, parameters
 * or match captures. A path of element positions travels along: each enclosing tuple or list puts
 * its own position in front and asks its parent in turn, until a statement, loop or with item
 * walks the path down from the assigned value. Answers are definitions (nodes or values) or a
 * single error kind, and the helpers here turn an empty result into an error.
 */
#include "pyinfer/protocols/assign.h"

#include <algorithm>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/protocols/with_items.h"

namespace vexorin {

namespace {

// A node reference is unwrapped into a node definition here, whereas value_items and one_value
// keep it wrapped as a value.
Definition as_item(Value v) {
    if (v.kind() == ValueKind::NodeRef)
        return Definition::node(v.node());
    return Definition::value(std::move(v));
}

Definitions as_items(ValueList values) {
    Definitions out;
    out.reserve(values.size());
    for (Value& v : values)
        out.push_back(as_item(std::move(v)));
    return out;
}

AssignedValues one_value(Value v) {
    return Definitions{Definition::value(std::move(v))};
}

// Every value as a value item, node references included.
AssignedValues value_items(ValueList values) {
    if (values.empty())
        return InferenceErrorKind::Inference;
    Definitions out;
    for (Value& v : values)
        out.push_back(Definition::value(std::move(v)));
    return out;
}

// Values found as definitions; none found is the run's error, or Inference.
AssignedValues found_values(InferredValues found) {
    // Values win over an error: if the run raised after yielding some, those are the answer and
    // the error is dropped.
    if (found.values.empty())
        return is_raised(found.outcome) ? raised_kind(found.outcome)
                                        : InferenceErrorKind::Inference;
    return as_items(std::move(found.values));
}

AssignedValues non_empty(Definitions items) {
    if (items.empty())
        return InferenceErrorKind::Inference;
    return items;
}

AssignedValues walrus_values(ModuleGraph& graph, GNode walrus, GNode target,
                             const ContextRef& ctx) {
    const auto& expr = graph_node(graph, walrus).as<nodes::NamedExpr>();
    // Only the walrus's own target is answered. That target is a single name in Python's grammar,
    // so no path is needed.
    if (walrus.m != target.m || expr.target != target.n)
        return InferenceErrorKind::Inference;
    // The run gets a clone of the caller's context, unlike with_item_values and
    // statement_value_items, which pass the caller's own on.
    ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context(graph);
    return found_values(infer_all_values(graph, {walrus.m, expr.value}, work));
}

// `for (a, b) in ...` and comprehension targets reach the loop with the path.
AssignedValues loop_values(ModuleGraph& graph, GNode loop, const ContextRef& ctx,
                           std::span<const std::uint32_t> path) {
    const Node& node = graph_node(graph, loop);
    if (node.kind == NodeKind::For)
        return loop_target_values(graph, {loop.m, node.as<nodes::For>().iter}, false, ctx, path);
    // The switch in assigned_values_by_parent sends only For and Comprehension nodes here, so what
    // is not a For can be read as a comprehension.
    const auto& comp = node.as<nodes::Comprehension>();
    return loop_target_values(graph, {loop.m, comp.iter}, comp.is_async, ctx, path);
}

// Walks every value of each item along the path; a value that runs out of
// elements fails the whole answer.
AssignedValues with_values_along_path(ModuleGraph& graph, const Definitions& items,
                                      const ContextRef& ctx, std::span<const std::uint32_t> path) {
    Definitions out;
    for (const Definition& item : items) {
        const Value start = item.as_node() ? Value::node_ref(*item.as_node()) : *item.as_value();
        // The run's outcome is not looked at: an item without values adds nothing, and only an
        // empty total becomes an error, in non_empty.
        for (const Value& v : collect_values_of_value(graph, start, ctx).values) {
            Value current = v;
            // Positions count from 0 and go from the outermost level inwards: path {1, 0} on ((1,
            // 2), (3, 4)) steps to (3, 4), then to 3.
            for (std::uint32_t p : path) {
                std::optional<ValueList> elements = sequence_elements(graph, current);
                if (!elements || elements->size() <= p)
                    return InferenceErrorKind::Inference;
                current = (*elements)[p];
            }
            out.push_back(as_item(std::move(current)));
        }
    }
    return non_empty(std::move(out));
}

AssignedValues with_item_values(ModuleGraph& graph, GNode with, GNode target, const ContextRef& ctx,
                                std::span<const std::uint32_t> path) {
    // One With node can hold several items, as in `with a() as x, b() as y`, so the item whose
    // `as` part is the target picks the manager. For `with m() as (a, b)` the target is the tuple,
    // because extended_path passes the tuple on in place of the name.
    std::optional<NodeId> manager;
    for (const nodes::WithItem& item : graph_node(graph, with).as<nodes::With>().items)
        if (with.m == target.m && item.optional_vars == target.n) {
            manager = item.context_expr;
            break;
        }
    if (!manager)
        return InferenceErrorKind::Inference;
    const ContextRef work = ctx ? ctx : new_inference_context(graph);
    AssignedValues entered = with_target_values(graph, {with.m, *manager}, work);
    if (std::holds_alternative<InferenceErrorKind>(entered))
        return entered;
    Definitions& items = std::get<Definitions>(entered);
    if (path.empty())
        return non_empty(std::move(items));
    return with_values_along_path(graph, items, work, path);
}

// `a, (b, c) = ...`: the tuple's parent answers for the tuple, one position deeper.
AssignedValues extended_path(ModuleGraph& graph, GNode tuple, GNode target, const ContextRef& ctx,
                             std::span<const std::uint32_t> path) {
    const auto& elts = graph_node(graph, tuple).as<nodes::Elts>();
    // Only a tuple or list that is stored to unpacks into its elements; one that is merely read
    // gives them nothing.
    if (elts.ctx != ExprContext::Store || tuple.m != target.m)
        return InferenceErrorKind::Inference;
    auto at = std::find(elts.elts.begin(), elts.elts.end(), target.n);
    if (at == elts.elts.end())
        return InferenceErrorKind::Inference;
    // For `b` in `a, (b, c) = v` the inner tuple makes {0}, then the outer one puts its position
    // for the inner tuple in front, giving {1, 0}. The new position must go first, since the path
    // is walked from the outside in.
    AssignPath longer;
    longer.reserve(path.size() + 1);
    longer.push_back(static_cast<std::uint32_t>(at - elts.elts.begin()));
    longer.insert(longer.end(), path.begin(), path.end());
    std::optional<GNode> parent = node_parent(graph, tuple);
    if (!parent)
        return InferenceErrorKind::Inference;
    // The tuple becomes the target, which the parent compares with its own children. The path is
    // lent as a span, so `longer` has to live until this call returns.
    return assigned_values_by_parent(graph, *parent, tuple, ctx, longer);
}

// `except* E as eg`: the ExceptionGroup class's "exceptions" attribute names the
// caught instances.  The handler inferred last decides what it names.
AssignedValues exception_group_values(ModuleGraph& graph, const ValueList& caught, SymId group) {
    LookupResult found = builtins_lookup(graph, group);
    const GNode* cls = found.definitions.empty() ? nullptr : found.definitions.front().as_node();
    // With no class node to stand for the group, the caught instances themselves are the answer.
    if (!cls)
        return value_items(caught);
    const GNode group_class = *cls;
    // Unlike value_items, this way has no check for emptiness: an empty `caught` still gives a
    // group instance, with an empty list.
    const GNode list_node =
        bind_value_node(graph, Value::sequence(SequenceKind::List, make_rc<ValueList>(caught)));
    // The attribute is filed under the class node, not under the new instance's id, and the
    // assignment replaces an earlier entry instead of adding to it.
    const SymId exceptions = intern_name(graph, "exceptions");
    (*graph.objects.instance_attributes.write())[group_class][exceptions] = {list_node};
    return one_value(Value::exception_instance(group_class, new_instance_id(graph)));
}

AssignedValues handler_values(ModuleGraph& graph, GNode handler) {
    std::optional<GNode> above = node_parent(graph, handler);
    const bool star = above && node_kind(graph, *above) == NodeKind::TryStar;
    SymId group = 0;
    // The lookup's answer is discarded, so the call counts only for its effect. It runs before the
    // handler's type is inferred and before builtins_lookup asks for the same name.
    if (star) {
        group = intern_name(graph, "ExceptionGroup");
        synthetic_scope_lookup(graph, group);
    }
    ValueList caught;
    // Without a type `caught` stays empty, which value_items answers with the Inference error.
    if (const OptNodeId type = graph_node(graph, handler).as<nodes::ExceptHandler>().type) {
        FlattenedValues flat = flatten_inferred_values(graph, {handler.m, *type});
        if (const auto* error = std::get_if<InferenceErrorKind>(&flat))
            return *error;
        for (Value& v : std::get<ValueList>(flat)) {
            // `except E as e` binds an instance, not the class, so each class becomes an instance
            // with a new id: `except (KeyError, OSError) as e` gives two. Other values pass
            // unchanged.
            if (v.kind() == ValueKind::NodeRef && node_is_classdef(graph, v.node()))
                caught.push_back(Value::exception_instance(v.node(), new_instance_id(graph)));
            else
                caught.push_back(std::move(v));
        }
    }
    if (star)
        return exception_group_values(graph, caught, group);
    return value_items(std::move(caught));
}

// `case x:` binds the subject; a capture inside any other pattern is unknown.
AssignedValues capture_values(ModuleGraph& graph, GNode capture) {
    const Value unknown = Value::uninferable();
    // `case int() as x` has an inner pattern, so x is unknown even though it names the whole
    // subject.
    if (graph_node(graph, capture).as<nodes::MatchAs>().pattern)
        return one_value(unknown);
    std::optional<GNode> match_case = node_parent(graph, capture);
    // The capture must be the case's whole pattern. In `case [x]:` its parent is the sequence
    // pattern and not the case, so x is unknown.
    if (!match_case || node_kind(graph, *match_case) != NodeKind::MatchCase ||
        match_case->m != capture.m ||
        graph_node(graph, *match_case).as<nodes::MatchCase>().pattern != capture.n)
        return one_value(unknown);
    std::optional<GNode> match = node_parent(graph, *match_case);
    if (!match || node_kind(graph, *match) != NodeKind::Match)
        return one_value(unknown);
    // The subject is handed back as a node, not inferred here.
    return Definitions{
        Definition::node({match->m, graph_node(graph, *match).as<nodes::Match>().subject})};
}

// A `List` or `Tuple` element that infers as itself stands for itself.
bool infers_to_itself(const std::optional<Value>& first, GNode node) {
    return first && first->kind() == ValueKind::NodeRef && first->node() == node;
}

// Adds what one inferred value of a handler's type stands for.
std::optional<InferenceErrorKind> flatten_value(ModuleGraph& graph, const Value& v,
                                                ValueList& out) {
    // A node is flattened afresh by flatten_inferred_values, so the two functions call each other;
    // an error inside ends the whole answer.
    const auto add_node = [&](GNode g) -> std::optional<InferenceErrorKind> {
        FlattenedValues inner = flatten_inferred_values(graph, g);
        if (const auto* error = std::get_if<InferenceErrorKind>(&inner))
            return *error;
        for (Value& x : std::get<ValueList>(inner))
            out.push_back(std::move(x));
        return std::nullopt;
    };
    if (v.kind() == ValueKind::NodeRef)
        return add_node(v.node());
    if (v.kind() != ValueKind::SequenceValue) {
        out.push_back(v);
        return std::nullopt;
    }
    for (const Value& e : *v.elements()) {
        // An evaluated object is looked through by one layer to what it wraps. Only node
        // references are flattened further; an element that is itself a sequence value is added as
        // it stands.
        const Value* wrapped = e.kind() == ValueKind::EvaluatedObject ? e.inner().get() : &e;
        if (wrapped->kind() == ValueKind::NodeRef) {
            if (auto error = add_node(wrapped->node()))
                return error;
        } else {
            out.push_back(*wrapped);
        }
    }
    return std::nullopt;
}

} // namespace

AssignedValues assigned_values_of_target(ModuleGraph& graph, GNode target, const ContextRef& ctx,
                                         std::span<const std::uint32_t> path) {
    std::optional<GNode> parent = node_parent(graph, target);
    if (!parent)
        return InferenceErrorKind::Inference;
    return assigned_values_by_parent(graph, *parent, target, ctx, path);
}

AssignedValues assigned_values_by_parent(ModuleGraph& graph, GNode parent, GNode target,
                                         const ContextRef& ctx,
                                         std::span<const std::uint32_t> path) {
    const Node& p = graph_node(graph, parent);
    const auto statement = [&](NodeId value) {
        return statement_value_items(graph, {parent.m, value}, ctx, path);
    };
    switch (p.kind) {
    case NodeKind::Assign:
        return statement(p.as<nodes::Assign>().value);
    // `x += 1` is answered from the right-hand operand alone; the operator and the earlier value
    // of x play no part.
    case NodeKind::AugAssign:
        return statement(p.as<nodes::AugAssign>().value);
    case NodeKind::AnnAssign:
        if (const OptNodeId& value = p.as<nodes::AnnAssign>().value)
            return statement(*value);
        // `x: int` declares a name without a value, which is unknown and not an error.
        return one_value(Value::uninferable());
    case NodeKind::TypeAlias:
        return statement(p.as<nodes::TypeAlias>().value);
    case NodeKind::For:
    case NodeKind::Comprehension:
        return loop_values(graph, parent, ctx, path);
    case NodeKind::With:
    case NodeKind::AsyncWith:
        return with_item_values(graph, parent, target, ctx, path);
    case NodeKind::List:
    case NodeKind::Tuple:
        return extended_path(graph, parent, target, ctx, path);
    case NodeKind::Starred:
        return starred_target_values(graph, parent, ctx);
    case NodeKind::NamedExpr:
        return walrus_values(graph, parent, target, ctx);
    case NodeKind::ExceptHandler:
        return handler_values(graph, parent);
    case NodeKind::Arguments:
        return found_values(parameter_target_values(graph, target, parent, ctx));
    case NodeKind::MatchAs:
        return capture_values(graph, parent);
    // The names that collect the rest in `{**rest}` and `[*rest]` patterns are not worked out from
    // the subject.
    case NodeKind::MatchMapping:
    case NodeKind::MatchStar:
        return one_value(Value::uninferable());
    // Type parameters answer with a None constant, so they count as bound and do not fail.
    case NodeKind::TypeVar:
    case NodeKind::ParamSpec:
    case NodeKind::TypeVarTuple:
        return one_value(Value::constant(make_rc<ConstValue>(ConstValue::none())));
    default:
        return InferenceErrorKind::Inference;
    }
}

AssignedValues statement_value_items(ModuleGraph& graph, GNode value, const ContextRef& ctx,
                                     std::span<const std::uint32_t> path) {
    // With no path nothing is inferred: `x = f()` answers with the call node itself, and ctx is
    // not used.
    if (path.empty())
        return Definitions{Definition::node(value)};
    const ContextRef work = ctx ? ctx : new_inference_context(graph);
    Definitions out;
    InferOutcome o = values_along_path(graph, Definition::node(value), path, work, out);
    // Values already gathered in `out` are dropped when the walk does not finish, whereas
    // found_values keeps what came before an error.
    if (o != InferOutcome::Done)
        return raised_kind(o);
    return non_empty(std::move(out));
}

FlattenedValues flatten_inferred_values(ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    // A literal is taken apart by its elements without being inferred itself: `(A, (B, C))`
    // flattens to the values of A, B and C in order. An empty one returns an empty list, not an
    // error.
    if (n.kind == NodeKind::List || n.kind == NodeKind::Tuple) {
        ValueList out;
        const NodeList elts = n.as<nodes::Elts>().elts;
        for (NodeId e : elts) {
            FlattenedValues inner = flatten_inferred_values(graph, {node.m, e});
            if (const auto* error = std::get_if<InferenceErrorKind>(&inner))
                return *error;
            for (Value& v : std::get<ValueList>(inner))
                out.push_back(std::move(v));
        }
        return out;
    }
    FirstValue first = infer_first_value(graph, node, new_inference_context(graph));
    // Without a value or an error the code goes on, and the emptiness check at the end settles the
    // answer.
    if (!first.value && first.error)
        return *first.error;
    // This ends the recursion: flatten_value sends a node reference back to this function, so a
    // node that infers as itself would otherwise be flattened without end.
    if (infers_to_itself(first.value, node))
        return ValueList{*first.value};
    // The full run starts over in a new context, so the probe for the first value does not use up
    // anything it needs.
    InferredValues all = infer_all_values(graph, node, new_inference_context(graph));
    ValueList out;
    for (const Value& v : all.values)
        if (std::optional<InferenceErrorKind> error = flatten_value(graph, v, out))
            return *error;
    // The run's own error is reported only when nothing was gathered; otherwise the values stand.
    if (out.empty())
        return is_raised(all.outcome) ? raised_kind(all.outcome) : InferenceErrorKind::Inference;
    return out;
}

} // namespace vexorin
