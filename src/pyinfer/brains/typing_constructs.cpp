/*
 * Answers typing constructs with classes taken from short Python stubs. The TypeVar and `type`
 * handlers first check what the node refers to, then fetch a stub class and infer it under the
 * caller's context. The TypedDict handler makes no such check: it builds its stub under the asking
 * module's name, patches the class's scope and returns the class itself. An empty optional means
 * the handler has no answer.
 */
#include "pyinfer/brains/typing_constructs.h"

#include <string>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/brains/stub_bindings.h"
#include "pyinfer/brains/typing_alias.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/loading/extenders.h"

namespace vexorin {

namespace {

// The text of a UTF-8 str constant node, else none.
std::optional<std::string> str_const_text(const ModuleGraph& graph, GNode g) {
    const Node& node = graph_node(graph, g);
    if (node.kind != NodeKind::Const)
        return std::nullopt;
    const auto* text = std::get_if<ConstValue::Str>(&node.as<nodes::Const>().value.data);
    if (!text)
        return std::nullopt;
    return text->utf8.str();
}

} // namespace

std::optional<InferredValues> brain_typevar(ModuleGraph& graph, ModId m, NodeId n,
                                            const ContextRef& ctx) {
    const GNode call{m, n};
    if (node_kind(graph, call) != NodeKind::Call)
        return std::nullopt;
    const auto& c = graph_node(graph, call).as<nodes::Call>();
    // `func` and `args` are copied out here, so nothing reads through `c` once inference has run.
    const NodeId func = c.func;
    const NodeList args = c.args;
    const NodeFirstValue callee = first_value_of_node(graph, m, func, ctx);
    if (!callee.value)
        return std::nullopt;
    const std::optional<std::string> type_name = value_type_name(graph, *callee.value);
    // The test is on the inferred callee's type, not its spelling, so a renamed import can still
    // match.
    if (!type_name || (*type_name != "typing.TypeVar" && *type_name != "typing.NewType" &&
                       *type_name != "typing_extensions.TypeVar"))
        return std::nullopt;
    if (args.empty())
        return std::nullopt;
    const std::optional<std::string> name = str_const_text(graph, GNode{m, args[0]});
    // The text becomes a class name inside Python source, so anything but a plain word is turned
    // down before the stub is built.
    if (!name || !is_ascii_word(*name))
        return std::nullopt;
    const std::optional<GNode> cls =
        stub_binding(graph, typing_alias_stub_source(*name), "", *name, BindingPick::First);
    if (!cls)
        return std::nullopt;
    return infer_all_values(graph, *cls, ctx);
}

std::optional<InferredValues> brain_typeddict(ModuleGraph& graph, ModId m) {
    const std::string holder = module_by_id(graph, m)->name;
    const std::optional<ModId> stub = build_template_module(graph, TYPEDDICT_STUB, holder);
    if (!stub)
        return std::nullopt;
    const SymId call_name = intern_name(graph, "__call__");
    const std::optional<std::vector<GNode>> bound = module_level_binding(graph, *stub, "TypedDict");
    if (!bound)
        return std::nullopt;
    const GNode cls = bound->front();
    const Rc<GraphModule> mod = module_by_id(graph, *stub);
    const IdList& body = mod->tree.node(0).as<nodes::Module>().body;
    // The stub's body is the class followed by the bare expression `dict`. That last expression's
    // node becomes the class's `__call__`, so the stub must keep it as its final statement.
    if (!body.empty() && mod->tree.node(body.back()).kind == NodeKind::Expr) {
        const NodeId value = mod->tree.node(body.back()).as<nodes::Value>().value;
        set_scope_binding(graph, cls, call_name, {GNode{*stub, value}});
    }
    return InferredValues{{Value::node_ref(cls)}, InferOutcome::Done};
}

std::optional<InferredValues> brain_type_class_getitem(ModuleGraph& graph, ModId m, NodeId n,
                                                       const ContextRef& ctx) {
    const SymId type_name = intern_name(graph, "type");
    const GNode node{m, n};
    const LookupResult found = lookup_in_scope(graph, node_scope(graph, node), node, type_name);
    // Node 0 is a module's root. If user code rebinds `type`, say with `type = 3` at module level,
    // the lookup stops in that module instead of `builtins` and no class is given.
    if (found.scope.n != 0 || node_kind(graph, found.scope) != NodeKind::Module ||
        module_by_id(graph, found.scope.m)->name != "builtins")
        return std::nullopt;
    const std::optional<GNode> cls = stub_source_value(graph, TYPE_CLASS_STUB);
    if (!cls)
        return std::nullopt;
    return infer_all_values(graph, *cls, ctx);
}

} // namespace vexorin
