// Missing and empty docstrings of modules, classes and functions.
#include <string>

#include "pyast/unicode.h"
#include "pyast/utf8.h"
#include "pycheckers/basic/warnings.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

// Sync and async functions share one payload type, so a single cast serves both kinds. Any other
// kind yields nullopt, which sends docstring_text straight to its __doc__ lookup.
OptNodeId doc_node_of(const Node& node) {
    switch (node.kind) {
    case NodeKind::Module:
        return node.as<nodes::Module>().doc_node;
    case NodeKind::ClassDef:
        return node.as<nodes::ClassDef>().doc_node;
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return node.as<nodes::FunctionDef>().doc_node;
    default:
        return std::nullopt;
    }
}

// The pointer leads into the node's own payload and is valid only as long as that node is. A null
// result means that the kind has no body at all, which differs from a body that is empty;
// last_element dereferences the result untested, and may do so only for the four kinds handled
// here.
const IdList* body_of(const Node& node) {
    switch (node.kind) {
    case NodeKind::Module:
        return &node.as<nodes::Module>().body;
    case NodeKind::ClassDef:
        return &node.as<nodes::ClassDef>().body;
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return &node.as<nodes::FunctionDef>().body;
    default:
        return nullptr;
    }
}

// The text of a docstring node, or of a value bound to __doc__ in the node's scope.
std::optional<std::string> docstring_text(CheckerCtx& ctx, GNode node) {
    const Node& n = graph_node(ctx.graph, node);
    // A docstring node wins over a binding of __doc__. The lookup further down runs only when
    // there is no such node or when it is not a string constant.
    if (OptNodeId doc = doc_node_of(n)) {
        const Node& d = graph_node(ctx.graph, {node.m, *doc});
        if (d.kind == NodeKind::Const)
            if (const auto* s = std::get_if<ConstValue::Str>(&d.as<nodes::Const>().value.data))
                return s->utf8.str();
    }
    std::vector<GNode> defs =
        local_name_definitions(ctx.graph, node, intern_name(ctx.graph, "__doc__"));
    if (defs.empty())
        return std::nullopt;
    // Only the first definition listed is inferred; later bindings of __doc__ play no part. A
    // value that cannot be inferred counts as no docstring.
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, defs.front());
    if (!v)
        return std::nullopt;
    // The inferred value may point at a Const node in a tree or carry the constant itself, so both
    // forms are unpacked. Anything else has no text to give.
    if (v->kind() == ValueKind::NodeRef) {
        const Node& target = graph_node(ctx.graph, v->node());
        if (target.kind == NodeKind::Const)
            return const_value_text(target.as<nodes::Const>().value);
        return std::nullopt;
    }
    if (v->kind() == ValueKind::Const && v->constant())
        return const_value_text(*v->constant());
    return std::nullopt;
}

// Tests decoded code points instead of bytes, because white space outside ASCII takes several
// bytes in UTF-8.
bool is_blank(std::string_view text) {
    return all_code_points(text, [](char32_t cp) { return unicode::is_white_space(cp); });
}

// The last element of a node's last non-empty clause, as the module's last line
// is found.
std::optional<NodeId> last_element(const Node& node) {
    auto last = [](std::span<const NodeId> l) -> std::optional<NodeId> {
        if (l.empty())
            return std::nullopt;
        return l.back();
    };
    // Callers pass the clauses in reverse source order, so the first non-empty list is the clause
    // that stands last in the source.
    auto first_nonempty = [&](std::initializer_list<const IdList*> lists) {
        for (const IdList* l : lists)
            if (!l->empty())
                return last(*l);
        return std::optional<NodeId>{};
    };
    switch (node.kind) {
    case NodeKind::Module:
    case NodeKind::ClassDef:
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        // The dereference relies on body_of answering non-null for exactly the four kinds of this
        // case group.
        return last(*body_of(node));
    case NodeKind::With:
    case NodeKind::AsyncWith:
        return last(node.as<nodes::With>().body);
    case NodeKind::MatchCase:
        return last(node.as<nodes::MatchCase>().body);
    case NodeKind::ExceptHandler:
        return last(node.as<nodes::ExceptHandler>().body);
    case NodeKind::Match:
        return last(node.as<nodes::Match>().cases);
    case NodeKind::For:
    case NodeKind::AsyncFor: {
        const auto& f = node.as<nodes::For>();
        return first_nonempty({&f.orelse, &f.body});
    }
    case NodeKind::While:
    case NodeKind::If: {
        const auto& b = node.as<nodes::Branch>();
        return first_nonempty({&b.orelse, &b.body});
    }
    // The order is finally, else, handlers, body. With handlers but no else or finally, the last
    // handler is returned, and the next call enters that handler's own body through the
    // ExceptHandler case.
    case NodeKind::Try:
    case NodeKind::TryStar: {
        const auto& t = node.as<nodes::Try>();
        return first_nonempty({&t.finalbody, &t.orelse, &t.handlers, &t.body});
    }
    default:
        return std::nullopt;
    }
}

std::uint32_t module_last_line(const ModuleGraph& graph, GNode module) {
    GNode at = module;
    while (std::optional<NodeId> next = last_element(graph_node(graph, at)))
        at = {at.m, *next};
    return node_lineno(graph, at);
}

// A first statement that calls a method of str or bytes stands for a docstring
// built at run time.
bool starts_with_string_method_call(CheckerCtx& ctx, GNode node) {
    const IdList* body = body_of(graph_node(ctx.graph, node));
    if (!body || body->empty())
        return false;
    const Node& first = graph_node(ctx.graph, {node.m, body->front()});
    if (first.kind != NodeKind::Expr)
        return false;
    NodeId value = first.as<nodes::Value>().value;
    const Node& call = graph_node(ctx.graph, {node.m, value});
    if (call.kind != NodeKind::Call)
        return false;
    NodeId callee = call.as<nodes::Call>().func;
    // The callee is inferred, not the call's result: for `"a {}".format(1)` it is a bound method,
    // and the class of its receiver tells whether a string is being built.
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {node.m, callee});
    if (!v || v->kind() != ValueKind::BoundMethod || !v->receiver())
        return false;
    std::optional<GNode> cls = class_of_value(ctx.graph, *v->receiver());
    if (!cls)
        return false;
    std::optional<std::string> name = node_name_string(ctx.graph, *cls);
    return name && (*name == "str" || *name == "bytes" || *name == "unicode");
}

// The search starts at the parent because a function or class is itself a frame and would
// otherwise be its own answer. A node without a parent falls back to itself.
GNode frame_above(const ModuleGraph& graph, GNode node) {
    std::optional<GNode> parent = node_parent(graph, node);
    return node_frame(graph, parent ? *parent : node);
}

// One leading underscore is enough, so `__init__` counts as private too. A missing or empty name
// does not, and the emptiness test must come before front().
bool starts_private(const std::optional<std::string>& name) {
    return name && !name->empty() && name->front() == '_';
}

} // namespace

// The flag report_missing governs only absent docstrings; a blank one is reported either way. The
// kind word also picks the message: "class" and "module" have their own, and any other word, such
// as "method", gets the function message.
void check_docstring(CheckerCtx& ctx, std::string_view kind_word, NodeId n, bool report_missing) {
    const ModId m = ctx.module_id;
    const GNode node{m, n};
    if (std::optional<std::string> text = docstring_text(ctx, node)) {
        if (is_blank(*text)) {
            report_in_node_module(ctx, msg::empty_docstring, {m, n}, {kind_word});
        }
        // Leaving here for blank text as well keeps a definition from being reported as both empty
        // and missing.
        return;
    }
    if (!report_missing)
        return;
    if (kind_word == "module" && module_last_line(ctx.graph, node) == 0)
        return;
    if (!body_of(graph_node(ctx.graph, node)))
        return;
    if (starts_with_string_method_call(ctx, node))
        return;
    MsgIndex id = kind_word == "class"    ? msg::missing_class_docstring
                  : kind_word == "module" ? msg::missing_module_docstring
                                          : msg::missing_function_docstring;
    report_in_node_module(ctx, id, {m, n});
}

// A private class is left before check_docstring runs, so even its blank docstring goes
// unreported.
void check_class_docstring(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    if (starts_private(node_name_string(ctx.graph, {m, n})))
        return;
    check_docstring(ctx, "class", n, true);
}

// Whether a method of the class overrides a function that an ancestor defines.
bool overrides_inherited_function(ModuleGraph& graph, GNode cls, std::string_view name) {
    SymId sym = intern_name(graph, name);
    for (GNode ancestor : ancestor_list(graph, cls, true, new_inference_context(graph))) {
        // Every class descends from object, so the functions it defines would otherwise make
        // methods of the same name look like overrides.
        if (node_qualified_name_is(graph, ancestor, "builtins.object"))
            continue;
        std::vector<GNode> defs = local_name_definitions(graph, ancestor, sym);
        // Just the first definition in each ancestor decides. If that is not a function, the
        // search goes on to the next ancestor.
        if (!defs.empty() && is_functiondef(graph, defs.front()))
            return true;
    }
    return false;
}

void check_function_docstring(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode fn{m, n};
    std::optional<std::string> name = node_name_string(ctx.graph, fn);
    if (starts_private(name))
        return;
    const GNode frame = frame_above(ctx.graph, fn);
    const bool in_class = graph_node(ctx.graph, frame).kind == NodeKind::ClassDef;
    std::string_view word =
        function_type(ctx.graph, fn) != FunctionKind::Function && in_class ? "method" : "function";
    // A property takes its docstring from the getter, so the setter and deleter need none.
    if (is_property_setter_or_deleter(ctx.graph, fn))
        return;
    if (is_decorated_with(ctx.graph, fn, {"typing.overload", "overload"}))
        return;
    if (in_class) {
        // An overriding method inherits its docstring, but an empty one is still empty.
        bool overrides = overrides_inherited_function(ctx.graph, frame, name.value_or(""));
        check_docstring(ctx, word, n, !overrides);
        return;
    }
    // A function nested in another function reaches neither branch, so its docstring is not
    // examined at all.
    if (node_is_module(ctx.graph, frame))
        check_docstring(ctx, word, n, true);
}

} // namespace vexorin
