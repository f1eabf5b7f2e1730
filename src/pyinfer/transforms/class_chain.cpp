/*
 * Walks a class through a fixed table of steps that recognise library idioms by name, ancestor,
 * decorator, base or type parameters. Steps work by side effect: they replace class locals, store
 * facts under graph.transforms or wipe the inference caches, and the ChainStep they return decides
 * whether the walk goes on. The collection step builds its replacement method from Python text as
 * a small module, looks up the first binding there and places it in the class's locals. The
 * helpers that do this lookup and placement are shared with the dataclass transform.
 */
#include "pyinfer/transforms/class_chain.h"

#include <algorithm>
#include <optional>
#include <string>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/transforms/attrs.h"
#include "pyinfer/transforms/class_queries.h"
#include "pyinfer/transforms/dataclass.h"
#include "pyinfer/transforms/enum_class.h"
#include "pyinfer/transforms/file_object.h"
#include "pyinfer/transforms/transforms.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

const nodes::ClassDef& class_def(const ModuleGraph& graph, GNode cls) {
    return graph_node(graph, cls).as<nodes::ClassDef>();
}

std::vector<GNode> class_base_nodes(const ModuleGraph& graph, GNode cls) {
    std::vector<GNode> out;
    for (NodeId b : class_def(graph, cls).bases)
        out.push_back(GNode{cls.m, b});
    return out;
}

bool dotted_is(const ModuleGraph& graph, GNode g, std::string_view text) {
    return dotted_name_of_node(graph, g.m, g.n) == text;
}

ChainStep boto3_service_resource_class(ModuleGraph& graph, GNode cls) {
    if (node_qualified_name(graph, cls) == "boto3.resources.base.ServiceResource")
        wipe_inference_caches(graph);
    return ChainStep::Go;
}

ChainStep object_new_decorated_class(ModuleGraph& graph, GNode cls) {
    const std::vector<GNode> decorators = node_decorators(graph, cls.m, cls.n);
    if (std::any_of(decorators.begin(), decorators.end(),
                    [&](GNode d) { return dotted_is(graph, d, "object.__new__"); }))
        wipe_inference_caches(graph);
    return ChainStep::Go;
}

ChainStep collections_class_getitem(ModuleGraph& graph, GNode cls) {
    const std::string qname = node_qualified_name(graph, cls);
    // A prefix test on the qualified name, so `collections.OrderedDict` and
    // `_collections_abc.Sized` both pass.
    if (!qname.starts_with("_collections") && !qname.starts_with("collections"))
        return ChainStep::Go;
    const SymId name = intern_name(graph, "__class_getitem__");
    // Only a class on which the name already resolves gets the stub; for the others nothing is
    // added and the chain goes on.
    if (!class_getattr(graph, cls, name, ContextRef(), true).found())
        return ChainStep::Go;
    const std::optional<ModId> stub = build_module_from_source(graph, kClassGetitemStub, "");
    // The class is recognised by now, so the chain ends even when the stub could not be built.
    if (!stub)
        return ChainStep::End;
    if (const std::optional<GNode> method = first_root_binding(graph, *stub, name))
        set_scope_local(graph, cls.m, cls.n, "__class_getitem__", {*method});
    return ChainStep::End;
}

ChainStep io_file_object_class(ModuleGraph& graph, GNode cls) {
    const std::optional<std::string> name = node_name_string(graph, cls);
    if (name == "TextIOWrapper")
        transform_file_object_class(graph, cls.m, cls.n, "buffer", "BufferedWriter");
    else if (name == "BufferedReader" || name == "BufferedWriter")
        transform_file_object_class(graph, cls.m, cls.n, "raw", "FileIO");
    else
        return ChainStep::Go;
    return ChainStep::End;
}

ChainStep enum_class(ModuleGraph& graph, GNode cls) {
    if (!class_has_ancestor_named(graph, cls, "enum.Enum", ContextRef()))
        return ChainStep::Go;
    transform_enum_class(graph, cls.m, cls.n);
    // Wiped after the transform, so that results cached from the class's earlier state are not
    // reused. The chain goes on, as an enum can match later steps too.
    wipe_inference_caches(graph);
    return ChainStep::Go;
}

ChainStep typing_namedtuple_class(ModuleGraph& graph, GNode cls) {
    for (GNode base : class_base_nodes(graph, cls)) {
        const std::optional<std::string> dotted = dotted_name_of_node(graph, base.m, base.n);
        if (dotted == "NamedTuple" || dotted == "typing.NamedTuple" ||
            dotted == "typing_extensions.NamedTuple") {
            wipe_inference_caches(graph);
            // One wipe is enough, however many bases match. The bases are compared as spelled, so
            // `t.NamedTuple` after `import typing as t` does not count.
            break;
        }
    }
    return ChainStep::Go;
}

bool is_add_metaclass_function(const ModuleGraph& graph, const Value& v) {
    if (v.kind() != ValueKind::NodeRef)
        return false;
    const NodeKind kind = node_kind(graph, v.node());
    // The qualified name belongs to the definition the value refers to, so the decorator may be
    // written under another name.
    return (kind == NodeKind::FunctionDef || kind == NodeKind::AsyncFunctionDef ||
            kind == NodeKind::ClassDef) &&
           node_qualified_name(graph, v.node()) == "six.add_metaclass";
}

ChainStep six_add_metaclass_class(ModuleGraph& graph, GNode cls) {
    const std::vector<GNode> decorators = node_decorators(graph, cls.m, cls.n);
    const auto spelled = [&](GNode d) {
        const std::optional<GNode> callee = call_func_node(graph, d.m, d.n);
        return callee && dotted_is(graph, *callee, "six.add_metaclass");
    };
    // A gate on spelling that needs no inference: at least one decorator must read
    // `six.add_metaclass(...)` before any callee is inferred.
    if (std::none_of(decorators.begin(), decorators.end(), spelled))
        return ChainStep::Go;
    // Goes over all decorator calls, not just those with that spelling, and the first confirmed
    // one wins. With `@add_metaclass(A)`, imported from six, above `@six.add_metaclass(B)`, the
    // second opens the gate but A is recorded.
    for (GNode d : decorators) {
        const std::optional<GNode> callee = call_func_node(graph, d.m, d.n);
        if (!callee)
            continue;
        const NodeFirstValue first =
            first_value_of_node(graph, callee->m, callee->n, new_inference_context(graph));
        if (!first.value || !is_add_metaclass_function(graph, *first.value) ||
            graph_node(graph, d).as<nodes::Call>().args.empty())
            continue;
        record_written_metaclass(graph, cls, d);
        wipe_inference_caches(graph);
        return ChainStep::Go;
    }
    // Spelled like six but confirmed by no inferred value: the remaining steps are skipped.
    return ChainStep::End;
}

ChainStep six_with_metaclass_class(ModuleGraph& graph, GNode cls) {
    const std::vector<GNode> bases = class_base_nodes(graph, cls);
    if (bases.size() != 1)
        return ChainStep::Go;
    const std::optional<GNode> callee = call_func_node(graph, bases[0].m, bases[0].n);
    if (!callee)
        return ChainStep::Go;
    const std::optional<std::string> dotted = dotted_name_of_node(graph, callee->m, callee->n);
    if (dotted == "six.with_metaclass") {
        wipe_inference_caches(graph);
    } else if (dotted == "with_metaclass") {
        // The bare spelling counts when the first module-level binding of the name is an import
        // from six; a later binding is not looked at.
        const std::optional<GNode> first =
            first_root_binding(graph, cls.m, intern_name(graph, "with_metaclass"));
        if (first && is_six_import_from(graph, *first))
            wipe_inference_caches(graph);
    }
    return ChainStep::Go;
}

ChainStep generic_pep695_class(ModuleGraph& graph, GNode cls) {
    if (!class_def(graph, cls).type_params.empty())
        wipe_inference_caches(graph);
    return ChainStep::Go;
}

ChainStep uuid_class(ModuleGraph& graph, GNode cls) {
    if (node_qualified_name(graph, cls) != "uuid.UUID")
        return ChainStep::Go;
    // The constant is made here and stands in no class body of the source, so synthetic_owners
    // ties it to the class before it becomes the local `int`.
    const GNode zero =
        new_synthetic_node(graph, NodeKind::Const, Payload(nodes::Const{ConstValue::integer(0)}));
    graph.transforms.synthetic_owners.write()->insert_or_assign(zero, cls);
    set_scope_local(graph, cls.m, cls.n, "int", {zero});
    return ChainStep::End;
}

using ClassTransform = ChainStep (*)(ModuleGraph&, GNode);

// The chain in its order.  Each step wipes the caches itself when it fires
// (see the step); one that ends the chain skips the steps after it.
constexpr ClassTransform kClassChain[] = {
    attrs_class,
    boto3_service_resource_class,
    object_new_decorated_class,
    collections_class_getitem,
    dataclass_class,
    io_file_object_class,
    enum_class,
    typing_namedtuple_class,
    six_add_metaclass_class,
    six_with_metaclass_class,
    generic_pep695_class,
    uuid_class,
};

} // namespace

void record_written_metaclass(ModuleGraph& graph, GNode cls, GNode decorator) {
    const Node& node = graph_node(graph, decorator);
    if (node.kind != NodeKind::Call || node.as<nodes::Call>().args.empty())
        return;
    // The argument lives in the decorator's module, so its id is paired with that module. A later
    // record for the same class replaces this one.
    const GNode first{decorator.m, node.as<nodes::Call>().args.front()};
    graph.transforms.written_metaclasses.write()->insert_or_assign(cls, first);
}

bool is_six_import_from(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind != NodeKind::ImportFrom)
        return false;
    const Tree& tree = transform_tree(graph, node.m);
    return atom_view(tree, n.as<nodes::ImportFrom>().modname) == "six";
}

std::optional<GNode> first_root_binding(const ModuleGraph& graph, ModId m, SymId name) {
    // Held in a variable declared before the borrow, so the module handle outlives the guard on
    // its table.
    const Rc<GraphModule> mod = module_by_id(graph, m);
    auto tables = mod->scope_locals.read();
    auto top = tables->find(0);
    if (!top)
        return std::nullopt;
    return top->first(name);
}

void set_scope_local(ModuleGraph& graph, ModId m, NodeId scope, std::string_view name,
                     std::vector<GNode> nodes) {
    const SymId sym = intern_name(graph, name);
    const Rc<GraphModule> mod = module_by_id(graph, m);
    auto tables = mod->scope_locals.write();
    // Replaces the whole node list of the name rather than adding to it.
    tables->edit(scope).insert_or_assign(sym, std::move(nodes));
}

void run_class_transforms(ModuleGraph& graph, GNode cls) {
    // The order of the table matters: a step that returns End hides the class from those below it.
    // A dataclass that has its own `__init__`, for example, ends in dataclass_class and does not
    // reach enum_class.
    for (ClassTransform step : kClassChain)
        if (step(graph, cls) == ChainStep::End)
            return;
}

} // namespace vexorin
