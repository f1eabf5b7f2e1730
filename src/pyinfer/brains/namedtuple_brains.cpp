/*
 * Connects the different spellings of a named tuple to infer_namedtuple_call, which builds the
 * class. Direct calls go there as they are, and functional `typing.NamedTuple` calls go there
 * after their callee and arguments are checked. A class statement is first rewritten as the source
 * of an equivalent `namedtuple` call, parsed as a module of its own, and its methods, nested
 * classes and assignments are then added to the resulting class. The `NamedTuple` definition
 * itself is answered from a small stub.
 */
#include "pyinfer/brains/namedtuple_brains.h"

#include "pyast/pyrepr.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/brains/namedtuple_class.h"
#include "pyinfer/brains/stub_bindings.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/loading/extenders.h"

namespace vexorin {

namespace {

// The name has to remain the second statement, because second_expression reads just that one.
constexpr std::string_view kNamedTupleStub = "from typing import _NamedTuple\n_NamedTuple\n";

// The value node of the second statement of a built module, when it is an
// expression statement.
std::optional<GNode> second_expression(const ModuleGraph& graph, ModId m) {
    // Holding the module keeps its tree alive while `body` refers into it. Node 0 is the module
    // node.
    const Rc<GraphModule> mod = module_by_id(graph, m);
    const IdList& body = mod->tree.node(0).as<nodes::Module>().body;
    if (body.size() < 2 || mod->tree.node(body[1]).kind != NodeKind::Expr)
        return std::nullopt;
    return GNode{m, mod->tree.node(body[1]).as<nodes::Value>().value};
}

// Commas go between names only: x and y give "x,y", and no names give an empty text.
std::string join_commas(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ',';
        out += names[i];
    }
    return out;
}

// The generated namedtuple call of a class statement.
std::string namedtuple_call_source(std::string_view class_name,
                                   const std::vector<std::string>& names) {
    // Both markers are located in the template before anything is inserted, so braces in a name
    // cannot be taken for one. The template must keep two markers. For class Point with fields x
    // and y the last line becomes `namedtuple('Point', 'x,y')`.
    std::string_view tmpl = NAMEDTUPLE_CALL_TEMPLATE;
    const std::size_t first = tmpl.find("{}");
    const std::size_t second = tmpl.find("{}", first + 2);
    std::string out(tmpl.substr(0, first));
    out += python_str_repr(class_name);
    out += tmpl.substr(first + 2, second - first - 2);
    out += python_str_repr(join_commas(names));
    out += tmpl.substr(second + 2);
    return out;
}

// What the class statement adds after the namedtuple members: its methods (first
// definition each), nested classes and assigned names.
void copy_class_statement_members(ModuleGraph& graph, GNode statement, GNode cls) {
    const ScopeEntries locals = scope_entries(graph, statement).value_or(ScopeEntries{});
    // A name counts as a method if its first binding is a function, and just that binding is set.
    // If the body also assigns the name, the loop over the statements below sets it again with all
    // its bindings.
    for (const auto& [name, nodes] : locals) {
        if (nodes.empty())
            continue;
        const NodeKind k = node_kind(graph, nodes.front());
        if (k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef)
            set_scope_binding(graph, cls, name, {nodes.front()});
    }
    const Rc<GraphModule> mod = module_by_id(graph, statement.m);
    const NodeList body = mod->tree.node(statement.n).as<nodes::ClassDef>().body;
    // Walks the direct statements of the class body, so classes and assignments inside an `if`
    // block are not picked up here.
    for (NodeId s : body) {
        const Node& node = mod->tree.node(s);
        if (node.kind == NodeKind::ClassDef) {
            const SymId name = mod->atom_syms.at(node.as<nodes::ClassDef>().name);
            set_scope_binding(graph, cls, name, {GNode{statement.m, s}});
            continue;
        }
        // Annotated assignments are a different node kind and are passed over; plain-name ones are
        // already fields of the generated call.
        if (node.kind != NodeKind::Assign)
            continue;
        for (NodeId t : node.as<nodes::Assign>().targets) {
            const Node& target = mod->tree.node(t);
            if (target.kind != NodeKind::AssignName)
                continue;
            const SymId name = mod->atom_syms.at(target.as<nodes::Name>().name);
            // The scope entry lists every binding of the name, not just the one from this
            // statement.
            for (const auto& [local, nodes] : locals)
                if (local == name) {
                    set_scope_binding(graph, cls, name, nodes);
                    break;
                }
        }
    }
}

} // namespace

// The order matters, because a name's position becomes its tuple index. For `x: int` followed by
// `y: int = 0` the result is x, y; default values are ignored, and targets such as `a.b` are
// skipped.
std::vector<std::string> annotated_field_names(const Tree& tree, std::span<const NodeId> body) {
    std::vector<std::string> names;
    for (NodeId s : body) {
        const Node& node = tree.node(s);
        if (node.kind != NodeKind::AnnAssign)
            continue;
        const Node& target = tree.node(node.as<nodes::AnnAssign>().target);
        if (target.kind == NodeKind::AssignName)
            names.emplace_back(atom_view(tree, target.as<nodes::Name>().name));
    }
    return names;
}

std::optional<InferredValues> brain_namedtuple_call(ModuleGraph& graph, GNode node,
                                                    const ContextRef& ctx) {
    const std::optional<GNode> cls = infer_namedtuple_call(graph, node, ctx);
    if (!cls)
        return std::nullopt;
    // The result is the class itself, not an instance of it.
    return single_value_result(Value::node_ref(*cls));
}

std::optional<InferredValues> brain_typing_namedtuple_call(ModuleGraph& graph, GNode node,
                                                           const ContextRef& ctx) {
    if (node_kind(graph, node) != NodeKind::Call)
        return std::nullopt;
    const NodeId func = graph_node(graph, node).as<nodes::Call>().func;
    const NodeFirstValue callee = first_value_of_node(graph, node.m, func, ContextRef());
    if (!callee.value)
        return std::nullopt;
    const std::optional<std::string> type_name = value_type_name(graph, *callee.value);
    if (!type_name ||
        (*type_name != "typing.NamedTuple" && *type_name != "typing_extensions.NamedTuple"))
        return std::nullopt;
    const CallNodeArguments args = call_node_arguments(graph, node.m, node.n);
    // Only the form with exactly two positional arguments is handled, and the second must be
    // written as a list or tuple. A variable that holds a list is turned down, since the node kind
    // is tested without inference.
    if (args.positional.size() != 2)
        return std::nullopt;
    const NodeKind second = node_kind(graph, args.positional[1]);
    if (second != NodeKind::List && second != NodeKind::Tuple)
        return std::nullopt;
    return brain_namedtuple_call(graph, node, ctx);
}

std::optional<InferredValues> brain_typing_namedtuple_function(ModuleGraph& graph,
                                                               const ContextRef& ctx) {
    const std::optional<ModId> stub = build_module_from_source(graph, kNamedTupleStub, "");
    if (!stub)
        return std::nullopt;
    const std::optional<GNode> name = second_expression(graph, *stub);
    if (!name)
        return std::nullopt;
    // Inference runs on a clone, apart from the caller's own context.
    return infer_all_values(graph, *name, clone_inference_context(ctx));
}

std::optional<InferredValues> brain_namedtuple_class(ModuleGraph& graph, GNode node,
                                                     const ContextRef& ctx) {
    if (node_kind(graph, node) != NodeKind::ClassDef)
        return std::nullopt;
    std::string source;
    {
        // `source` owns its text, so the module and the reference into its tree can be let go
        // before a new module is built.
        const Rc<GraphModule> mod = module_by_id(graph, node.m);
        const auto& cls = mod->tree.node(node.n).as<nodes::ClassDef>();
        source = namedtuple_call_source(atom_view(mod->tree, cls.name),
                                        annotated_field_names(mod->tree, cls.body));
    }
    const std::optional<ModId> built = build_module_from_source(graph, source, "");
    if (!built)
        return std::nullopt;
    const std::optional<GNode> call = second_expression(graph, *built);
    if (!call)
        return std::nullopt;
    // The generated call passes the same name checks as a handwritten one, so a field such as `_x`
    // leaves the class statement without an answer.
    const std::optional<GNode> cls = infer_namedtuple_call(graph, *call, ctx);
    if (!cls)
        return std::nullopt;
    // Comes last because the members are bound into the scope of the class that was just built.
    copy_class_statement_members(graph, node, *cls);
    return single_value_result(Value::node_ref(*cls));
}

} // namespace vexorin
