/*
 * Replaces typing's alias objects with real classes that inference can follow. One entry point
 * handles the assignment that defines an alias, and builds a class of that name derived from the
 * aliased class where it can. The other handles a subscript of a typing name, and either makes the
 * class itself subscriptable or builds a stand-alone class from the metaclass stub. Both get their
 * classes through stub_binding, and some answers are also recorded in the graph's answer map under
 * the node that was asked about.
 */
#include "pyinfer/brains/typing_alias.h"

#include <algorithm>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/brains/stub_bindings.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/extenders.h"

namespace vexorin {

namespace {

// Subscripting a class looks up __getitem__ on its metaclass, so returning self there makes X[int]
// the class X again, and X[int][str] too. The property gives __args__ an empty tuple.
constexpr std::string_view kMetaclassStub = "\nclass Meta(type):\n"
                                            "    def __getitem__(self, item):\n"
                                            "        return self\n\n"
                                            "    @property\n"
                                            "    def __args__(self):\n"
                                            "        return ()\n\n"
                                            "class {0}(metaclass=Meta):\n"
                                            "    pass\n";

// The alias target's name: the call must be the value of an assignment with one
// plain name target.
std::optional<std::string> alias_target_name(const ModuleGraph& graph, GNode call) {
    // The parent may lie in another module than the call, so its tree is fetched by the parent's
    // own module id.
    const std::optional<GNode> parent = node_parent(graph, call);
    if (!parent)
        return std::nullopt;
    const Rc<GraphModule> mod = module_by_id(graph, parent->m);
    const Node& node = mod->tree.node(parent->n);
    if (node.kind != NodeKind::Assign)
        return std::nullopt;
    const auto& assign = node.as<nodes::Assign>();
    if (assign.targets.size() != 1)
        return std::nullopt;
    const Node& target = mod->tree.node(assign.targets[0]);
    if (target.kind != NodeKind::AssignName)
        return std::nullopt;
    return std::string(atom_view(mod->tree, target.as<nodes::Name>().name));
}

// Holds what the later steps need from the alias call, with the argument ids copied out of the
// tree.
struct AliasCall {
    bool special_callee = false; // `_TupleType` or `_CallableType` by name
    std::vector<NodeId> args;
};

std::optional<AliasCall> alias_call(const ModuleGraph& graph, GNode call) {
    const Rc<GraphModule> mod = module_by_id(graph, call.m);
    const Node& node = mod->tree.node(call.n);
    if (node.kind != NodeKind::Call)
        return std::nullopt;
    const auto& c = node.as<nodes::Call>();
    AliasCall out;
    const Node& callee = mod->tree.node(c.func);
    // The callee is matched by its written name and is not inferred; an attribute callee never
    // counts as special.
    if (callee.kind == NodeKind::Name) {
        std::string_view name = atom_view(mod->tree, callee.as<nodes::Name>().name);
        out.special_callee = name == "_TupleType" || name == "_CallableType";
    }
    out.args.assign(c.args.begin(), c.args.end());
    return out;
}

// Decides whether the alias accepts type parameters. The argument list must not be empty, because
// with any size but one the second element is read; the caller checks this first. A second
// argument of 2 gives true and 0 gives false, while a special callee gives true whatever its
// arguments.
bool alias_injects(const ModuleGraph& graph, GNode call, const AliasCall& alias) {
    if (alias.special_callee)
        return true;
    if (alias.args.size() == 1)
        return false;
    return const_node_is_positive(*module_by_id(graph, call.m), alias.args[1]);
}

// The import line and base text that derive the alias class from class `cls`.
std::optional<std::pair<std::string, std::string>> alias_base_texts(ModuleGraph& graph, GNode cls,
                                                                    const std::string& holder) {
    const std::optional<std::string> name = node_name_string(graph, cls);
    if (!name)
        return std::nullopt;
    const std::string q = root_module_name(graph, cls);
    const std::optional<GNode> parent = node_parent(graph, cls);
    if (parent) {
        const GNode frame = frame_of_node(graph, parent->m, parent->n);
        // The import form needs a class whose enclosing frame is a module, as only such a name can
        // be imported, and a module other than the one being imitated. For deque in collections
        // and holder typing it gives "from collections import deque as _alias_base". The fixed
        // import name keeps alias and base apart when they share a name, as with Counter.
        if (node_is_module(graph, frame.m, frame.n) && q != holder && !q.empty())
            return std::pair{"from " + q + " import " + *name + " as _alias_base\n",
                             std::string("(_alias_base)")};
    }
    // Builtin names resolve without an import, so the class name itself can serve as the base.
    if (q == "builtins")
        return std::pair{std::string(), "(" + *name + ")"};
    // Two empty strings still count as success: the alias becomes a class with no written base.
    // Only a class without a name gives nullopt.
    return std::pair{std::string(), std::string()};
}

} // namespace

// Text before each mark and the name are appended, then the scan moves past the three characters
// of the mark. The inserted name is never scanned again. For List the last class reads "class
// List(metaclass=Meta):".
std::string typing_alias_stub_source(std::string_view name) {
    std::string out;
    std::string_view rest = kMetaclassStub;
    for (std::size_t at; (at = rest.find("{0}")) != std::string_view::npos;) {
        out += rest.substr(0, at);
        out += name;
        rest.remove_prefix(at + 3);
    }
    out += rest;
    return out;
}

void inject_class_getitem(ModuleGraph& graph, ModId m, NodeId n) {
    const SymId name = intern_name(graph, "__class_getitem__");
    const std::optional<GNode> method =
        stub_binding(graph, CLASS_GETITEM_STUB, "", "__class_getitem__", BindingPick::First);
    // If the stub can't be built, the class stays as it was and the caller is not told.
    if (!method)
        return;
    set_scope_binding(graph, GNode{m, n}, name, {*method});
}

std::optional<InferredValues> brain_typing_special_alias(ModuleGraph& graph, ModId m, NodeId n,
                                                         const ContextRef& ctx) {
    const GNode call{m, n};
    const std::optional<std::string> alias = alias_target_name(graph, call);
    if (!alias)
        return std::nullopt;
    const std::optional<AliasCall> written = alias_call(graph, call);
    // This guard also protects alias_injects, which may read the second argument once the list is
    // known not to be empty.
    if (!written || written->args.empty())
        return std::nullopt;
    ValueList firsts;
    infer_node(graph, m, written->args[0], clone_inference_context(ctx), CollectValue{firsts});
    const bool inject = alias_injects(graph, call, *written);
    const std::string holder = module_by_id(graph, m)->name;
    std::string import_line;
    std::string base_text;
    // Only the first inferred value picks the base. If there is none, or it is not a class, both
    // texts stay empty and the alias is still built, as a plain class.
    if (!firsts.empty() && firsts[0].kind() == ValueKind::NodeRef &&
        node_kind(graph, firsts[0].node()) == NodeKind::ClassDef) {
        auto texts = alias_base_texts(graph, firsts[0].node(), holder);
        if (!texts)
            return std::nullopt;
        import_line = std::move(texts->first);
        base_text = std::move(texts->second);
    }
    // For Deque over collections.deque this is the import line, then "class Deque(_alias_base):"
    // and its pass. The module is built under the holder's name, so the class appears to belong
    // where the alias was written.
    const std::string source = import_line + "class " + *alias + base_text + ":\n    pass\n";
    const std::optional<GNode> cls = stub_binding(graph, source, holder, *alias, BindingPick::Last);
    if (!cls)
        return std::nullopt;
    // The method must be on the class before the answer is published in the map on the next lines.
    if (inject)
        inject_class_getitem(graph, cls->m, cls->n);
    ValueList answer{Value::node_ref(*cls)};
    // The list is copied into the map first and moved into the result afterwards; the other order
    // would store an empty list.
    graph.brains.answer_map.write()->insert_or_assign(call, answer);
    return InferredValues{std::move(answer), InferOutcome::Done};
}

std::optional<InferredValues> brain_typing_alias(ModuleGraph& graph, ModId m, NodeId n,
                                                 const ContextRef& ctx) {
    const GNode subscript{m, n};
    if (node_kind(graph, subscript) != NodeKind::Subscript)
        return std::nullopt;
    const NodeId value_node = graph_node(graph, subscript).as<nodes::Subscript>().value;
    std::optional<Value> first;
    // The subscripted expression is inferred in a fresh context, and only its first value is
    // considered.
    infer_node(graph, m, value_node, new_inference_context(graph), KeepFirstValue{first});
    if (!first)
        return std::nullopt;
    const std::optional<std::string> type_name = value_type_name(graph, *first);
    if (!type_name || !type_name->starts_with("typing."))
        return std::nullopt;
    if (std::find(TYPING_ALIAS_EXCLUDED.begin(), TYPING_ALIAS_EXCLUDED.end(), *type_name) !=
        TYPING_ALIAS_EXCLUDED.end())
        return std::nullopt;
    // Annotated and Generic, when they are real classes, are kept instead of being replaced by a
    // stub. They gain __class_getitem__, and the subscript answers with the class itself.
    if (first->kind() == ValueKind::NodeRef &&
        node_kind(graph, first->node()) == NodeKind::ClassDef &&
        (*type_name == "typing.Annotated" || *type_name == "typing.Generic")) {
        inject_class_getitem(graph, first->node().m, first->node().n);
        ValueList answer{*first};
        graph.brains.answer_map.write()->insert_or_assign(subscript, answer);
        return InferredValues{std::move(answer), InferOutcome::Done};
    }
    // The prefix test guarantees a dot, so rfind can't fail: "typing.List" has its last dot at 6
    // and gives "List". The word test then keeps an empty name, or one with brackets or spaces,
    // from being pasted into the stub source.
    const std::string short_name = type_name->substr(type_name->rfind('.') + 1);
    if (!is_ascii_word(short_name))
        return std::nullopt;
    const std::optional<GNode> cls = stub_binding(graph, typing_alias_stub_source(short_name), "",
                                                  short_name, BindingPick::First);
    if (!cls)
        return std::nullopt;
    // The new class is inferred like any other node, under the caller's context, and nothing is
    // entered in the answer map here.
    return infer_all_values(graph, *cls, ctx);
}

} // namespace vexorin
