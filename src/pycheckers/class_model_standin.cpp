/*
 * Turns graph nodes and inferred values into answers about classes, reading what it needs from the
 * graph passed in and keeping no state of its own. Attribute queries build on class_getattr:
 * special_attribute_lookup falls back on it, and class_attribute_user_defined judges where its
 * definitions live. The metaclass queries infer the written expression and go on to the ancestors
 * when that gives nothing. function_is_abstract recognises a decorator through value_type_name, so
 * it depends on the qualified name of the inferred value and not on the decorator's spelling in
 * the source.
 */
#include "pycheckers/class_model_standin.h"

#include "pycheckers/ckutils.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/query.h"

namespace vexorin::standin {
namespace {

// These kinds stand for themselves in value_type_name; a reference to another kind of node is
// named through the class of its value.
bool names_a_definition(NodeKind k) {
    return k == NodeKind::Module || k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef ||
           k == NodeKind::ClassDef || k == NodeKind::Lambda;
}

std::optional<std::string> class_qname(const ModuleGraph& graph, std::optional<GNode> cls) {
    if (!cls)
        return std::nullopt;
    return node_qualified_name(graph, *cls);
}

// Looks at Name nodes alone: `NotImplementedError("x")` matches through its callee, while
// `errors.NotImplementedError` holds the word as an attribute name, which does not count.
bool subtree_names(const ModuleGraph& graph, GNode root, std::string_view name) {
    for (GNode d : node_descendants(graph, root)) {
        const Node& node = graph_node(graph, d);
        if (node.kind == NodeKind::Name &&
            atom_view(module_tree(graph, d.m), node.as<nodes::Name>().name) == name)
            return true;
    }
    return false;
}

} // namespace

FunctionKind compute_function_type(const ModuleGraph& graph, GNode function,
                                   std::optional<GNode> parent) {
    Rc<GraphModule> mod = module_by_id(graph, function.m);
    // A recorded kind is the one source here of anything other than Method or Function, since the
    // fallback below does not look at decorators.
    if (auto it = mod->function_kinds.find(function.n); it != mod->function_kinds.end())
        return it->second;
    if (parent && graph_node(graph, *parent).kind == NodeKind::ClassDef)
        return FunctionKind::Method;
    return FunctionKind::Function;
}

FunctionKind function_type(const ModuleGraph& graph, GNode function) {
    return compute_function_type(graph, function, node_parent(graph, function));
}

std::optional<std::string> value_type_name(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return std::nullopt;
    case ValueKind::NodeRef:
        // A reference to a class yields the name of that class and not of its metaclass. For a
        // decorator that infers to a function, this gives the text that function_is_abstract
        // compares.
        if (names_a_definition(graph_node(graph, v.node()).kind))
            return node_qualified_name(graph, v.node());
        return class_qname(graph, class_of_value(graph, v));
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return node_qualified_name(graph, v.node());
    case ValueKind::Generator:
        return std::string(v.is_async() ? "builtins.async_generator" : "builtins.generator");
    default:
        return class_qname(graph, class_of_value(graph, v));
    }
}

std::optional<Definitions> class_getattr(ModuleGraph& graph, GNode cls, SymId name) {
    std::vector<GNode> defs = scope_definitions(graph, cls, name);
    // Ancestors are walked only when the class's own body lacks the name, so an override hides the
    // inherited definitions instead of being merged with them.
    if (defs.empty())
        for (GNode a : collect_ancestors(graph, cls, true, new_inference_context())) {
            // Overwritten on each round, so after the loop it holds the first non-empty result or
            // is empty.
            defs = scope_definitions(graph, a, name);
            if (!defs.empty())
                break;
        }
    if (defs.empty())
        return std::nullopt;
    Definitions out;
    for (GNode d : defs)
        out.push_back(Definition::node(d));
    return out;
}

std::optional<Definitions> special_attribute_lookup(ModuleGraph& graph, const Value& v,
                                                    SymId name) {
    AttributeLookup found = special_attribute(graph, v, name, ContextRef(), true);
    if (!found.is_found()) {
        // The value's class, as an instance sees it.
        std::optional<GNode> cls = class_of_value(graph, v);
        return cls ? class_getattr(graph, *cls, name) : std::nullopt;
    }
    Definitions out;
    // The loop variable is a mutable reference so that a Value can be moved out; found is local
    // and is not read afterwards.
    for (AttributeDefinition& d : found.found) {
        if (const GNode* g = std::get_if<GNode>(&d))
            out.push_back(Definition::node(*g));
        else
            out.push_back(Definition::value(std::get<Value>(std::move(d))));
    }
    return out;
}

std::optional<Value> metaclass_written_on_class(ModuleGraph& graph, GNode cls) {
    const Node& node = graph_node(graph, cls);
    if (node.kind != NodeKind::ClassDef || !node.as<nodes::ClassDef>().metaclass)
        return std::nullopt;
    // A node id has meaning only within its module, so an ancestor from another module has its
    // metaclass expression read from its own tree.
    GNode written{cls.m, *node.as<nodes::ClassDef>().metaclass};
    // When inference gives no value the result is empty, and find_metaclass then treats the class
    // as if it wrote no metaclass.
    return first_value_fresh_context(graph, written).value;
}

std::optional<Value> find_metaclass(ModuleGraph& graph, GNode cls) {
    if (auto own = metaclass_written_on_class(graph, cls))
        return own;
    for (GNode a : collect_ancestors(graph, cls, true, new_inference_context()))
        if (auto inherited = metaclass_written_on_class(graph, a))
            return inherited;
    return std::nullopt;
}

int class_attribute_user_defined(ModuleGraph& graph, GNode cls, std::string_view name) {
    std::optional<Definitions> found = class_getattr(graph, cls, intern_name(graph, name));
    if (!found)
        return 2;
    // One definition outside builtins settles the answer. A user class that overrides `__len__`
    // gives 1; one that merely inherits it from a builtin class gives 0.
    for (const Definition& d : *found)
        if (const GNode* g = d.as_node())
            if (module_by_id(graph, g->m)->name != "builtins")
                return 1;
    return 0;
}

bool function_is_abstract(ModuleGraph& graph, GNode function, bool pass_counts, bool any_raise) {
    const Node& node = graph_node(graph, function);
    if (node.kind != NodeKind::FunctionDef && node.kind != NodeKind::AsyncFunctionDef)
        return false;
    const auto& def = node.as<nodes::FunctionDef>();
    if (def.decorators)
        for (NodeId d :
             graph_node(graph, {function.m, *def.decorators}).as<nodes::Decorators>().nodes) {
            // A decorator without an inferred value is passed over, so a later one in the list can
            // still mark the function as abstract.
            FirstValue first = first_value_fresh_context(graph, {function.m, d});
            if (!first.value)
                continue;
            std::optional<std::string> type = value_type_name(graph, *first.value);
            if (type && (*type == "abc.abstractmethod" || *type == "abc.abstractproperty"))
                return true;
        }
    if (def.body.empty())
        return false;
    // Only the first statement is examined: a body that assigns and then raises does not count as
    // abstract.
    const Node& first = graph_node(graph, {function.m, def.body.front()});
    if (first.kind == NodeKind::Raise) {
        if (any_raise)
            return true;
        const auto& exc = first.as<nodes::Raise>().exc;
        // A bare `raise` has no expression and gives false here; with any_raise it has already
        // been accepted above.
        return exc && subtree_names(graph, {function.m, *exc}, "NotImplementedError");
    }
    return pass_counts && first.kind == NodeKind::Pass;
}

} // namespace vexorin::standin
