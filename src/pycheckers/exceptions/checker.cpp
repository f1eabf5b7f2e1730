/*
 * Judges Python raise statements, try statements and operators written as the expression of an
 * except clause, and reports what it finds through the checker context. The entry hooks at the end
 * take the module id from the context, confirm the node's kind and pass the node to the helpers
 * above them. Those helpers share the context's graph and its inference cache, and compare
 * inferred values with the builtin exception classes. A class is reported as a non-exception only
 * when its bases are all known, because an unresolved base might be an exception.
 */
#include "pycheckers/exceptions/checker.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/settings.h"
#include "pyinfer/protocols/bases_known.h"
#include "pyinfer/protocols/binop.h"

namespace vexorin {

// These are qualified names, so a class called Exception in some other module is not meant to
// match. is_overgeneral compares against them both for raised and for caught classes.
const std::array<std::string_view, 2> OVERGENERAL_EXCEPTION_NAMES = {"builtins.BaseException",
                                                                     "builtins.Exception"};

namespace {

bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

// A class that is named, as opposed to an instance of it, arrives as a NodeRef to its ClassDef.
// The kind is tested first because node() is only wanted for that case.
bool is_class_ref(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::NodeRef && is_classdef(graph, v.node());
}

bool is_overgeneral(const ModuleGraph& graph, const Value& v) {
    const std::optional<QualifiedNameRef> q = value_type_name_ref(graph, v);
    return q && q->among(graph, OVERGENERAL_EXCEPTION_NAMES);
}

std::string name_or_empty(const ModuleGraph& graph, GNode g) {
    return node_name_string(graph, g).value_or("");
}

// The ancestor lists in this file are all collected here, so each lookup also passes through
// trace_node and starts with a new inference context.
std::vector<GNode> traced_ancestors(ModuleGraph& graph, GNode cls) {
    trace_node(graph, "ANC", cls);
    return collect_ancestors(graph, cls, true, new_inference_context(graph));
}

bool is_str_tag7(const Node& node) {
    return node.kind == NodeKind::Const &&
           std::holds_alternative<ConstValue::Str>(node.as<nodes::Const>().value.data);
}

// The type name of a constant as raising it would name it.
std::string_view const_type_name(const ConstValue& c) {
    // The table is indexed by the position of the active alternative in ConstValue's data, so its
    // order and length must follow that variant. Two alternatives share the name int and two share
    // str; adding or moving an alternative without changing this list gives wrong names or reads
    // past its end.
    static constexpr std::array<std::string_view, 11> names = {"NoneType", "NotImplementedType",
                                                               "ellipsis", "bool",
                                                               "int",      "int",
                                                               "float",    "complex",
                                                               "str",      "str",
                                                               "bytes"};
    return names[c.data.index()];
}

// ---- Raise ----------------------------------------------------------------------

bool exit_method_scope(ModuleGraph& graph, GNode raise) {
    const GNode scope = node_scope(graph, raise);
    if (!is_def(graph, scope) || function_type(graph, scope) == FunctionKind::Function)
        return false;
    std::optional<GNode> parent = node_parent(graph, scope);
    if (!parent || node_kind(graph, node_frame(graph, *parent)) != NodeKind::ClassDef)
        return false;
    return node_name_view(graph, scope) == "__exit__";
}

// Climbs from the raise towards the root. An except handler met first makes the bare raise valid;
// a function definition met first ends the climb, because a handler outside the function does not
// lexically enclose its body. Running out of parents, as for a raise at module level, also leads
// to the report.
void check_misplaced_bare_raise(CheckerCtx& ctx, GNode raise) {
    if (exit_method_scope(ctx.graph, raise))
        return;
    ParentClimb climb(ctx.graph, raise);
    for (std::optional<GNode> at = climb.parent(raise); at; at = climb.parent(*at)) {
        const NodeKind k = node_kind(ctx.graph, *at);
        if (k == NodeKind::ExceptHandler)
            return;
        if (k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef)
            break;
    }
    report(ctx, msg::misplaced_bare_raise, raise, Where::Stored);
}

// Checks the expression after "from". A cause without a single inferred value, or with an
// uninferable one, is left alone.
void check_cause(CheckerCtx& ctx, GNode raise, GNode cause) {
    ModuleGraph& graph = ctx.graph;
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, cause);
    if (!v || v->is_uninferable())
        return;
    bool bad;
    if (v->kind() == ValueKind::Const) {
        // None is the one constant allowed, as in "raise X from None". It can arrive as a constant
        // value or as a reference to a Const node, so both forms are tested.
        bad = !std::holds_alternative<ConstValue::NoneT>(v->constant()->data);
    } else if (v->kind() == ValueKind::NodeRef && node_kind(graph, v->node()) == NodeKind::Const) {
        bad = !node_is_none_constant(graph, v->node());
    } else if (is_class_ref(graph, *v)) {
        // A class is accepted whatever its bases are; only other values have to derive from a
        // builtin exception.
        bad = false;
    } else {
        bad = !inherits_from_builtin_exception(graph, *v);
    }
    if (bad)
        report_bad_exception_cause(graph, raise.m, raise.n, ctx);
}

// Finds the nearest except handler in the same scope. Unlike the climb for a bare raise, it gives
// up at any scope node, so a raise in a function or class defined inside a handler is not tied to
// that handler.
std::optional<GNode> enclosing_handler(const ModuleGraph& graph, GNode raise) {
    ParentClimb climb(graph, raise);
    for (std::optional<GNode> at = climb.parent(raise); at; at = climb.parent(*at)) {
        if (node_is_scope(graph, *at))
            return std::nullopt;
        if (node_kind(graph, *at) == NodeKind::ExceptHandler)
            return at;
    }
    return std::nullopt;
}

// Called only for a raise without a cause. Outside a handler there is no caught exception to
// chain, so nothing is reported.
void check_missing_from(CheckerCtx& ctx, GNode raise, GNode exc) {
    const ModuleGraph& graph = ctx.graph;
    std::optional<GNode> handler = enclosing_handler(graph, raise);
    if (!handler)
        return;
    const auto& h = graph_node(graph, *handler).as<nodes::ExceptHandler>();
    const std::string statement = node_source_text(graph, raise);
    // The handler binds no name, so the suggestion has to add one. For "except KeyError:" the
    // first argument becomes "'except KeyError as exc' and "; a clause without a type, or with a
    // type that is neither a name nor a tuple, is shown as Exception.
    if (!h.name) {
        std::string old = "Exception";
        if (h.type) {
            const NodeKind k = node_kind(graph, {handler->m, *h.type});
            if (k == NodeKind::Name || k == NodeKind::Tuple)
                old = node_source_text(graph, {handler->m, *h.type});
        }
        report(ctx, msg::raise_missing_from, raise, Where::Stored,
               {"'except " + old + " as exc' and ", statement, "exc"});
        return;
    }
    const std::string name = name_or_empty(graph, {handler->m, *h.name});
    const Node& e = graph_node(graph, exc);
    bool reported = false;
    // With "except KeyError as e", both "raise ValueError()" and "raise other" are reported, while
    // "raise e" is not, since it raises the caught exception itself. A call through an attribute,
    // such as "raise errors.Custom()", is also passed over.
    if (e.kind == NodeKind::Call)
        reported = node_kind(graph, {exc.m, e.as<nodes::Call>().func}) == NodeKind::Name;
    else if (e.kind == NodeKind::Name)
        reported = name_or_empty(graph, exc) != name;
    if (reported)
        report(ctx, msg::raise_missing_from, raise, Where::Stored, {"", statement, name});
}

// Looks at how the raised expression is written. A plain name, or the name being called, goes to
// exceptions_check_raised_class; a call is also examined for a message passed as separate format
// arguments.
void check_raise_expression(CheckerCtx& ctx, GNode raise, GNode exc) {
    const ModuleGraph& graph = ctx.graph;
    const Node& e = graph_node(graph, exc);
    if (e.kind == NodeKind::Name) {
        exceptions_check_raised_class(ctx, raise.m, raise.n, exc, name_or_empty(graph, exc));
        return;
    }
    if (e.kind != NodeKind::Call)
        return;
    const auto call = e.as<nodes::Call>();
    // Set only when the first positional argument is a string literal; a message held in a
    // variable leaves it empty and switches off the format test below.
    std::optional<std::string> fmt;
    if (!call.args.empty()) {
        const Node& first = graph_node(graph, {exc.m, call.args.front()});
        if (is_str_tag7(first))
            fmt = std::get<ConstValue::Str>(first.as<nodes::Const>().value.data).utf8;
    }
    const GNode callee{exc.m, call.func};
    if (node_kind(graph, callee) == NodeKind::Name)
        exceptions_check_raised_class(ctx, raise.m, raise.n, callee, name_or_empty(graph, callee));
    // 'raise ValueError("bad %s", x)' has two arguments and a '%' in the first, so it is reported:
    // the exception would keep both as a tuple instead of formatting them. Braces count only when
    // both '{' and '}' occur; their order is not checked.
    if (call.args.size() >= 2 && fmt &&
        (fmt->find('%') != std::string::npos ||
         (fmt->find('{') != std::string::npos && fmt->find('}') != std::string::npos)))
        report(ctx, msg::raising_format_tuple, raise, Where::Stored);
}

std::string node_kind_argument(const ModuleGraph& graph, GNode node) {
    switch (node_kind(graph, node)) {
    case NodeKind::Dict:
        return "Dict";
    case NodeKind::Set:
        return "Set";
    case NodeKind::List:
        return "List";
    case NodeKind::Slice:
        return "Slice";
    case NodeKind::BinOp:
        return "BinOp";
    case NodeKind::UnaryOp:
        return "UnaryOp";
    case NodeKind::Compare:
        return "Compare";
    case NodeKind::Call:
        return "Call";
    case NodeKind::JoinedStr:
        return "JoinedStr";
    case NodeKind::Attribute:
        return "Attribute";
    case NodeKind::Subscript:
        return "Subscript";
    case NodeKind::Name:
        return "Name";
    default:
        // Node kinds without a case of their own share this general name.
        return "NodeNG";
    }
}

// The E0702 argument for a node reference that is neither a class nor a constant.
std::string raised_node_argument(const ModuleGraph& graph, GNode node) {
    switch (node_kind(graph, node)) {
    case NodeKind::Tuple:
        return "tuple";
    case NodeKind::Module:
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return name_or_empty(graph, node);
    case NodeKind::Lambda:
        return "<lambda>";
    default:
        return node_kind_argument(graph, node);
    }
}

// Judges what the raised expression evaluates to. Classes and instances go to
// report_raising_non_exception, which has its own message and needs no argument; the other kinds
// fall through to raising_bad_type with a type or object name.
void check_raised_value(CheckerCtx& ctx, GNode raise, GNode exc) {
    ModuleGraph& graph = ctx.graph;
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, exc);
    if (!v || v->is_uninferable())
        return;
    std::string argument;
    switch (v->kind()) {
    case ValueKind::NodeRef:
        if (is_classdef(graph, v->node())) {
            report_raising_non_exception(ctx, raise.m, raise.n, v->node());
            return;
        }
        // A constant is named by its type, so raising the literal 1 gives "int", not the text of
        // the value.
        if (node_kind(graph, v->node()) == NodeKind::Const)
            argument = const_type_name(graph_node(graph, v->node()).as<nodes::Const>().value);
        else
            argument = raised_node_argument(graph, v->node());
        break;
    case ValueKind::Const:
        argument = const_type_name(*v->constant());
        break;
    case ValueKind::SequenceValue:
        argument = v->sequence_kind() == SequenceKind::Tuple ? std::string("tuple")
                                                             : value_name(graph, *v).value_or("");
        break;
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        // For an instance, node() is the class it belongs to, so instances and classes can take
        // the same test.
        report_raising_non_exception(ctx, raise.m, raise.n, v->node());
        return;
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        argument = name_or_empty(graph, v->node());
        break;
    case ValueKind::Generator:
        argument = v->is_async() ? "async_generator" : "generator";
        break;
    case ValueKind::Super:
        argument = "super";
        break;
    default:
        argument = value_name(graph, *v).value_or("");
        break;
    }
    report(ctx, msg::raising_bad_type, raise, Where::Stored, {argument});
}

// ---- Try ------------------------------------------------------------------------

bool is_subclass_by_ancestors(ModuleGraph& graph, GNode ie, GNode ic) {
    for (GNode a : traced_ancestors(graph, ie)) {
        // Ancestors with unresolved bases are skipped before an order is computed from them.
        if (!class_bases_known(graph, ic, 0) || !class_bases_known(graph, a, 0))
            continue;
        MroResult mro = compute_mro(graph, a, ContextRef(), 0);
        const auto* order = std::get_if<std::vector<GNode>>(&mro);
        // The last entry of the order, normally object, is left out of the search, since every
        // class would match it. The emptiness test must come first because end() - 1 is not valid
        // for an empty vector.
        if (order && !order->empty() &&
            std::find(order->begin(), order->end() - 1, ic) != order->end() - 1)
            return true;
    }
    return false;
}

// Turns a node reference, such as a name taken from a caught tuple, into the value it stands for;
// other values pass through unchanged. has_value separates an inference that gave nothing from one
// that gave an uninferable value.
Value resolve_handler_value(ModuleGraph& graph, CheckerCache& cache, const Value& v,
                            bool& has_value) {
    has_value = true;
    if (v.kind() != ValueKind::NodeRef)
        return v;
    std::optional<Value> r = infer_single_value_cached(graph, cache, v.node());
    if (!r) {
        has_value = false;
        return Value::uninferable();
    }
    return *r;
}

// Only the first statement counts, and it must be a raise without an expression. "raise e" is not
// a re-raise here, nor is a bare raise that follows some other statement.
bool handler_reraises(const ModuleGraph& graph, GNode handler) {
    const Node& node = graph_node(graph, handler);
    if (node.kind != NodeKind::ExceptHandler)
        return false;
    const auto& body = node.as<nodes::ExceptHandler>().body;
    if (body.empty())
        return false;
    const Node& first = graph_node(graph, {handler.m, body.front()});
    return first.kind == NodeKind::Raise && !first.as<nodes::Raise>().exc;
}

// Handlers that only re-raise what a later handler, for a base class, would catch
// anyway are fine; one that no later handler covers re-raises for nothing.
void check_reraising_handlers(CheckerCtx& ctx, std::span<const NodeId> handlers, ModId m) {
    ModuleGraph& graph = ctx.graph;
    // While bare is true, hb is the latest re-raising handler still without a later handler that
    // covers it, and bx holds the values it catches. bx is empty of a value when those could not
    // be inferred.
    bool bare = false;
    std::optional<GNode> hb;
    std::optional<std::vector<Value>> bx = std::vector<Value>{};
    for (NodeId id : handlers) {
        const GNode x{m, id};
        if (bare) {
            std::optional<std::vector<Value>> cur = handler_exception_values(graph, ctx.cache, x);
            // A later "except:" gives an empty list, and failed inference gives no list. In both
            // cases the whole check ends without a report, because the later handler catches
            // everything or cannot be judged.
            if (!cur || cur->empty() || !bx)
                return;
            for (const Value& c : *cur) {
                bool covered = false;
                for (const Value& e : *bx) {
                    bool ic_ok = true, ie_ok = true;
                    Value ic = resolve_handler_value(graph, ctx.cache, c, ic_ok);
                    Value ie = resolve_handler_value(graph, ctx.cache, e, ie_ok);
                    if (ic_ok && ie_ok && is_class_ref(graph, ie) && is_class_ref(graph, ic) &&
                        is_subclass_by_ancestors(graph, ie.node(), ic.node())) {
                        covered = true;
                        break;
                    }
                }
                if (covered) {
                    bare = false;
                    break;
                }
            }
        }
        // This runs after the coverage test, so a handler can clear the pending one and then
        // become the pending one itself.
        if (handler_reraises(graph, x)) {
            bare = true;
            hb = x;
            bx = handler_exception_values(graph, ctx.cache, x);
        }
    }
    // The report waits until all handlers have been seen, since any later one could still cover
    // the pending handler.
    if (bare && hb)
        report(ctx, msg::try_except_raise, *hb, Where::Stored);
}

// The elements of a tuple that a handler catches, inferred; none for no tuple.
std::optional<std::vector<std::optional<Value>>>
caught_tuple_elements(ModuleGraph& graph, CheckerCache& cache, const Value& exc) {
    std::vector<Value> raw;
    // A tuple can be a Tuple node or an evaluated sequence. Both become one list of raw values, so
    // the inference below handles them alike.
    if (exc.kind() == ValueKind::NodeRef && node_kind(graph, exc.node()) == NodeKind::Tuple) {
        for (NodeId e : graph_node(graph, exc.node()).as<nodes::Elts>().elts)
            raw.push_back(Value::node_ref({exc.node().m, e}));
    } else if (exc.kind() == ValueKind::SequenceValue &&
               exc.sequence_kind() == SequenceKind::Tuple && exc.elements()) {
        raw = *exc.elements();
    } else {
        return std::nullopt;
    }
    std::vector<std::optional<Value>> out;
    for (const Value& r : raw) {
        if (r.kind() == ValueKind::NodeRef)
            out.push_back(infer_single_value_cached(graph, cache, r.node()));
        else if (r.kind() == ValueKind::EvaluatedObject && r.inner())
            out.push_back(*r.inner());
        else
            out.push_back(r);
    }
    return out;
}

// A tuple whose elements are all exception classes (or classes that cannot be
// judged) is fine; one with an element that cannot be inferred is not judged.
std::optional<bool> tuple_of_exceptions_ok(ModuleGraph& graph, CheckerCache& cache,
                                           const Value& exc) {
    auto elements = caught_tuple_elements(graph, cache, exc);
    if (!elements)
        return std::nullopt;
    // One uninferable element waives the whole tuple. This scan must run before the test of all
    // elements, which would otherwise reject the tuple for it. An element for which inference gave
    // nothing does count against the tuple.
    for (const auto& e : *elements)
        if (e && e->is_uninferable())
            return true;
    const bool all_fine = std::all_of(elements->begin(), elements->end(), [&](const auto& e) {
        if (!e)
            return false;
        if (inherits_from_builtin_exception(graph, *e))
            return true;
        return is_class_ref(graph, *e) && !all_bases_known(graph, cache, e->node());
    });
    if (all_fine)
        return true;
    return false;
}

// Decides whether one caught value is something an except clause can catch. type is where the
// report goes, and part is the piece of the clause whose source text is quoted, so a bad tuple
// element is named on its own.
void check_non_exception(CheckerCtx& ctx, GNode type, const Value& exc, GNode part) {
    ModuleGraph& graph = ctx.graph;
    // Only a definite yes ends the check. A value that is not a tuple, and a tuple with a bad
    // element, both go on to the tests below.
    if (std::optional<bool> ok = tuple_of_exceptions_ok(graph, ctx.cache, exc); ok && *ok)
        return;
    const std::string text = node_source_text(graph, part);
    if (is_class_ref(graph, exc)) {
        const GNode cls = exc.node();
        if (inherits_from_builtin_exception(graph, exc))
            return;
        const std::string name = name_or_empty(graph, cls);
        // A class that bears the name of a builtin exception is let through even if its ancestors
        // did not lead to one.
        if (is_builtin_exception_name(name))
            return;
        if (all_bases_known(graph, ctx.cache, cls))
            report(ctx, msg::catching_non_exception, type, Where::Stored, {name});
        return;
    }
    if (exc.kind() == ValueKind::NodeRef && node_is_none_constant(graph, exc.node())) {
        // A None that was only inferred, for example through a variable, is not enough: the clause
        // must be the None constant itself or be linked to the None node by node_within.
        if (node_is_none_constant(graph, type) || node_within(graph, type, exc.node()))
            report(ctx, msg::catching_non_exception, type, Where::Stored, {text});
        return;
    }
    if (exc.kind() == ValueKind::Const && exc.constant() &&
        std::holds_alternative<ConstValue::NoneT>(exc.constant()->data)) {
        if (node_is_none_constant(graph, type))
            report(ctx, msg::catching_non_exception, type, Where::Stored, {text});
        return;
    }
    // What is left is neither a class nor None: a number, a string, an instance of an ordinary
    // class, or a tuple with a bad element.
    report(ctx, msg::catching_non_exception, type, Where::Stored, {text});
}

// Compares one caught class with the values of the earlier handlers in the same try statement.
// Needs exc to be a class reference, which check_handlers tests before the call.
void check_caught_class(CheckerCtx& ctx, GNode handler, GNode type, const Value& exc,
                        const std::vector<Value>& caught) {
    ModuleGraph& graph = ctx.graph;
    const GNode cls = exc.node();
    const std::string name = name_or_empty(graph, cls);
    std::vector<GNode> ancestors = traced_ancestors(graph, cls);
    std::erase_if(ancestors, [&](GNode a) { return !is_classdef(graph, a); });
    // With "except Exception" before "except ValueError", this reports "Exception is an ancestor
    // class of ValueError". Each earlier ancestor gets its own report.
    for (const Value& p : caught) {
        if (p.kind() != ValueKind::NodeRef ||
            std::find(ancestors.begin(), ancestors.end(), p.node()) == ancestors.end())
            continue;
        report(ctx, msg::bad_except_order, type, Where::Stored,
               {name_or_empty(graph, p.node()) + " is an ancestor class of " + name});
    }
    const auto& body = graph_node(graph, handler).as<nodes::ExceptHandler>().body;
    // A broad handler is accepted when its body itself contains a raise statement, since it may
    // pass the exception on.
    if (is_overgeneral(graph, exc) && !body_has_raise(graph, body, handler.m))
        report(ctx, msg::broad_exception_caught, type, Where::Stored, {name});
    if (std::any_of(caught.begin(), caught.end(), [&](const Value& p) {
            return p.kind() == ValueKind::NodeRef && p.node() == cls;
        }))
        report(ctx, msg::duplicate_except, type, Where::Stored, {name});
}

// Walks the handlers in source order, because the order and duplicate checks depend on what
// earlier handlers caught. caught grows as the walk goes on.
void check_handlers(CheckerCtx& ctx, GNode try_node, std::span<const NodeId> handlers) {
    ModuleGraph& graph = ctx.graph;
    std::vector<Value> caught;
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        const GNode x{try_node.m, handlers[i]};
        if (node_kind(graph, x) != NodeKind::ExceptHandler)
            continue;
        const auto h = graph_node(graph, x).as<nodes::ExceptHandler>();
        if (!h.type) {
            if (!body_has_raise(graph, h.body, x.m))
                report(ctx, msg::bare_except, x, Where::Stored);
            // A handler without a type catches everything, so any handler after it makes the order
            // wrong. The report is placed on the try statement, not on the handler.
            if (i + 1 < handlers.size())
                report(ctx, msg::bad_except_order, try_node, Where::Stored,
                       {"empty except clause should always appear last"});
            continue;
        }
        const GNode type{x.m, *h.type};
        // "except A or B" evaluates to a single operand, so the clause is reported for its
        // operator and not examined further. It adds nothing to caught.
        if (node_kind(graph, type) == NodeKind::BoolOp) {
            report(ctx, msg::binary_op_exception, x, Where::Stored,
                   {std::string(op_text(graph_node(graph, type).as<nodes::BoolOp>().op))});
            continue;
        }
        std::optional<std::vector<ExceptionPart>> parts =
            infer_exception_parts(graph, ctx.cache, type);
        if (!parts)
            continue;
        for (const ExceptionPart& part : *parts) {
            Value exc = part.value;
            // An exception instance is replaced by its class so that the class checks below apply.
            // An instance of another class stays as it is and ends up in check_non_exception's
            // last report.
            if ((exc.kind() == ValueKind::Instance || exc.kind() == ValueKind::ExceptionInstance) &&
                inherits_from_builtin_exception(graph, exc))
                exc = Value::node_ref(exc.node());
            check_non_exception(ctx, type, exc, part.node);
            if (is_class_ref(graph, exc))
                check_caught_class(ctx, x, type, exc, caught);
        }
        // Added only after all parts have been checked, so the members of one tuple are not
        // compared with each other.
        for (const ExceptionPart& part : *parts)
            caught.push_back(part.value);
    }
}

// ---- Operators ------------------------------------------------------------------

bool parent_is_handler(const ModuleGraph& graph, GNode node) {
    std::optional<GNode> parent = node_parent(graph, node);
    return parent && node_kind(graph, *parent) == NodeKind::ExceptHandler;
}

void report_operation(CheckerCtx& ctx, GNode node, const std::string& suggestion) {
    report(ctx, msg::wrong_exception_operation, node, Where::Stored, {suggestion});
}

} // namespace

// True for a class or an instance whose class is, or descends from, Exception or BaseException in
// the module named builtins. Any other kind of value gives false.
bool inherits_from_builtin_exception(ModuleGraph& graph, const Value& v) {
    GNode cls;
    if (v.kind() == ValueKind::Instance || v.kind() == ValueKind::ExceptionInstance)
        cls = v.node();
    else if (is_class_ref(graph, v))
        cls = v.node();
    else
        return false;
    // The class itself is put first, so that Exception and BaseException are recognised without
    // relying on the ancestor list to include them.
    std::vector<GNode> candidates{cls};
    std::vector<GNode> ancestors = traced_ancestors(graph, cls);
    candidates.insert(candidates.end(), ancestors.begin(), ancestors.end());
    for (GNode c : candidates) {
        std::optional<std::string> name = node_name_string(graph, c);
        if (name && (*name == "Exception" || *name == "BaseException") &&
            module_by_id(graph, c.m)->name == "builtins")
            return true;
    }
    return false;
}

std::optional<std::vector<ExceptionPart>> infer_exception_parts(ModuleGraph& graph,
                                                                CheckerCache& cache, GNode node) {
    std::vector<ExceptionPart> out;
    const NodeKind k = node_kind(graph, node);
    // A literal list or tuple is split up: each element is inferred alone and paired with its own
    // node, and elements without a usable value are dropped. An empty result therefore does not
    // mean that inference failed.
    if (k == NodeKind::List || k == NodeKind::Tuple) {
        const NodeList elts = graph_node(graph, node).as<nodes::Elts>().elts;
        for (NodeId e : elts) {
            const GNode element{node.m, e};
            std::optional<Value> v = infer_single_value_cached(graph, cache, element);
            if (v && !v->is_uninferable())
                out.push_back({element, std::move(*v)});
        }
        return out;
    }
    // Any other expression can yield several values, and each is paired with the whole expression.
    // A raised outcome discards the values already collected and returns nothing.
    ValueList values;
    InferOutcome outcome =
        infer_node(graph, node.m, node.n, new_inference_context(graph), CollectValue{values});
    if (is_raised(outcome))
        return std::nullopt;
    for (Value& v : values)
        if (!v.is_uninferable())
            out.push_back({node, std::move(v)});
    return out;
}

// Tests only the listed statements and does not descend, so a raise inside an if or a loop in the
// body is not found.
bool body_has_raise(const ModuleGraph& graph, std::span<const NodeId> statements, ModId m) {
    return std::any_of(statements.begin(), statements.end(), [&](NodeId s) {
        return node_kind(graph, {m, s}) == NodeKind::Raise;
    });
}

// The result has three forms: an empty list for a handler without a type, no list when the type
// cannot be inferred, and otherwise the caught values. check_reraising_handlers relies on this
// difference.
std::optional<std::vector<Value>> handler_exception_values(ModuleGraph& graph, CheckerCache& cache,
                                                           GNode handler) {
    const Node& node = graph_node(graph, handler);
    if (node.kind != NodeKind::ExceptHandler)
        return std::vector<Value>{};
    const auto type = node.as<nodes::ExceptHandler>().type;
    if (!type)
        return std::vector<Value>{};
    std::optional<Value> v = infer_single_value_cached(graph, cache, {handler.m, *type});
    if (!v || v->is_uninferable())
        return std::nullopt;
    // For a tuple, the name and attribute elements are returned as uninferred node references,
    // which resolve_handler_value infers later. Other element kinds are dropped.
    if (v->kind() == ValueKind::NodeRef && node_kind(graph, v->node()) == NodeKind::Tuple) {
        std::vector<Value> out;
        std::vector<NodeId> seen;
        const NodeList elts = graph_node(graph, v->node()).as<nodes::Elts>().elts;
        for (NodeId e : elts) {
            const NodeKind k = node_kind(graph, {v->node().m, e});
            if ((k != NodeKind::Name && k != NodeKind::Attribute) ||
                std::find(seen.begin(), seen.end(), e) != seen.end())
                continue;
            seen.push_back(e);
            out.push_back(Value::node_ref({v->node().m, e}));
        }
        return out;
    }
    return std::vector<Value>{*v};
}

// An uninferable operand gets the benefit of the doubt and counts as a tuple, while one for which
// inference gave nothing does not.
bool is_tuple_or_uninferable(ModuleGraph& graph, CheckerCache& cache, GNode node) {
    std::optional<Value> v = infer_single_value_cached(graph, cache, node);
    if (!v)
        return false;
    if (v->is_uninferable())
        return true;
    if (v->kind() == ValueKind::NodeRef)
        return node_kind(graph, v->node()) == NodeKind::Tuple;
    return v->kind() == ValueKind::SequenceValue && v->sequence_kind() == SequenceKind::Tuple;
}

void report_bad_exception_cause(const ModuleGraph&, ModId m, NodeId n, CheckerCtx& ctx) {
    report(ctx, msg::bad_exception_cause, {m, n}, Where::Stored);
}

// cls must be a class node. Nothing is reported if it derives from a builtin exception or if some
// base is unknown.
void report_raising_non_exception(CheckerCtx& ctx, ModId m, NodeId n, GNode cls) {
    if (inherits_from_builtin_exception(ctx.graph, Value::node_ref(cls)))
        return;
    if (all_bases_known(ctx.graph, ctx.cache, cls))
        report(ctx, msg::raising_non_exception, {m, n}, Where::Stored);
}

void exceptions_check_raised_class(CheckerCtx& ctx, ModId m, NodeId n, GNode name_node,
                                   std::string_view name) {
    ModuleGraph& graph = ctx.graph;
    // NotImplemented is recognised by its spelling, before any inference, and both "raise
    // NotImplemented" and "raise NotImplemented()" get here.
    if (name == "NotImplemented") {
        report(ctx, msg::notimplemented_raised, {m, n}, Where::Stored);
        return;
    }
    std::optional<std::vector<ExceptionPart>> parts =
        infer_exception_parts(graph, ctx.cache, name_node);
    if (!parts)
        return;
    // The name may have several inferred values; each one that is an overgeneral class is reported
    // under its own name.
    for (const ExceptionPart& part : *parts)
        if (is_class_ref(graph, part.value) && is_overgeneral(graph, part.value))
            report(ctx, msg::broad_exception_raised, {m, n}, Where::Stored,
                   {name_or_empty(graph, part.value.node())});
}

void exceptions_check_raise(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode raise{m, n};
    const Node& node = graph_node(ctx.graph, raise);
    if (node.kind != NodeKind::Raise)
        return;
    const auto r = node.as<nodes::Raise>();
    if (!r.exc) {
        check_misplaced_bare_raise(ctx, raise);
        return;
    }
    const GNode exc{m, *r.exc};
    // A raise with an explicit cause has its cause checked; only one without a cause can be
    // missing it. The two checks that follow run in either case, so one raise can get several
    // reports.
    if (r.cause)
        check_cause(ctx, raise, {m, *r.cause});
    else
        check_missing_from(ctx, raise, exc);
    check_raise_expression(ctx, raise, exc);
    check_raised_value(ctx, raise, exc);
}

void exceptions_check_try(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode try_node{m, n};
    const Node& node = graph_node(ctx.graph, try_node);
    if (node.kind != NodeKind::Try && node.kind != NodeKind::TryStar)
        return;
    // Try and TryStar nodes are both read through nodes::Try, so "except*" clauses go through the
    // same checks.
    const NodeList handlers = node.as<nodes::Try>().handlers;
    check_reraising_handlers(ctx, handlers, m);
    check_handlers(ctx, try_node, handlers);
}

void exceptions_check_binop(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode node{m, n};
    if (node_kind(ctx.graph, node) != NodeKind::BinOp || !parent_is_handler(ctx.graph, node))
        return;
    const auto op = graph_node(ctx.graph, node).as<nodes::BinOp>();
    const GNode left{m, op.left}, right{m, op.right};
    const std::string l = node_source_text(ctx.graph, left);
    const std::string r = node_source_text(ctx.graph, right);
    // Adding two tuples gives a valid tuple to catch, so '+' passes. Another operator between two
    // tuples gets a suggestion to use '+'.
    if (is_tuple_or_uninferable(ctx.graph, ctx.cache, left) &&
        is_tuple_or_uninferable(ctx.graph, ctx.cache, right)) {
        if (op.op == BinOpKind::Add)
            return;
        report_operation(ctx, node, "Did you mean '(" + l + " + " + r + ")' instead?");
        return;
    }
    // At least one side is not a tuple, so the operands are offered as tuple members: "except
    // KeyError | ValueError" suggests '(KeyError, ValueError)'.
    report_operation(ctx, node, "Did you mean '(" + l + ", " + r + ")' instead?");
}

void exceptions_check_compare(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode node{m, n};
    if (node_kind(ctx.graph, node) != NodeKind::Compare || !parent_is_handler(ctx.graph, node))
        return;
    const auto cmp = graph_node(ctx.graph, node).as<nodes::Compare>();
    std::string joined;
    // A chained comparison keeps its first operand in left and the rest in ops. For "A < B < C",
    // joined becomes "B, C" and the suggestion reads '(A, B, C)'.
    for (std::size_t i = 0; i < cmp.ops.size(); ++i) {
        if (i > 0)
            joined += ", ";
        joined += node_source_text(ctx.graph, {m, cmp.ops[i].comparator});
    }
    const std::string left = node_source_text(ctx.graph, {m, cmp.left});
    report_operation(ctx, node, "Did you mean '(" + left + ", " + joined + ")' instead?");
}

} // namespace vexorin
