/*
 * Answers inference requests from stub sources and registered placeholders. An annotated field
 * gives the values of its assigned expression followed by what append_annotation_values makes of
 * the annotation. The pathlib and numpy tips build a stub and infer the node it ends in. An empty
 * optional means that the tip does not apply or its stub could not be used.
 */
#include "pyinfer/brains/library_stubs.h"

#include <string>

#include "pyast/embedded_data.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/brains/dispatch.h"
#include "pyinfer/brains/stub_bindings.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/shortcuts.h"

namespace vexorin {

namespace {

bool is_container_alias_name(std::string_view name) {
    return name == "Set" || name == "Dict" || name == "List" || name == "Tuple" ||
           name == "FrozenSet";
}

// What the field's annotation adds after the assigned value's values.
void append_annotation_values(ModuleGraph& graph, GNode annotation, const ContextRef& ctx,
                              ValueList& out) {
    std::optional<Value> first;
    const InferOutcome outcome =
        infer_node(graph, annotation.m, annotation.n, ctx, KeepFirstValue{first});
    // A failed annotation adds two Uninferable values, while one that infers to something other
    // than a class adds a single one.
    if (!first || is_raised(outcome)) {
        out.push_back(Value::uninferable());
        out.push_back(Value::uninferable());
        return;
    }
    if (first->kind() != ValueKind::NodeRef ||
        node_kind(graph, first->node()) != NodeKind::ClassDef) {
        out.push_back(Value::uninferable());
        return;
    }
    const GNode cls = first->node();
    const std::string holder = root_module_name(graph, cls);
    // A class from elsewhere gives its instance at once. Those from `typing`, `_collections_abc`
    // or with no module name must also pass is_container_alias_name: `Set` gives an instance,
    // `Iterable` gives Uninferable.
    if (!holder.empty() && holder != "_collections_abc" && holder != "typing") {
        out.push_back(instance_of_class(graph, cls));
        return;
    }
    const std::optional<std::string> name = node_name_string(graph, cls);
    if (name && is_container_alias_name(*name))
        out.push_back(instance_of_class(graph, cls));
    else
        out.push_back(Value::uninferable());
}

} // namespace

// `at` throws std::out_of_range for an index past the table; a stub that is not embedded gives an
// empty view.
std::string_view numpy_function_stub(std::size_t index) {
    const std::string path = "brains/numpy/" + std::string(kNumpyFunctionNames.at(index)) + ".py";
    return embedded_file(path).value_or(std::string_view());
}

std::string_view ndarray_stub() {
    return embedded_file("brains/ndarray.py").value_or(std::string_view());
}

std::optional<InferredValues> brain_collections_abc_alias(ModuleGraph& graph, ModId m, NodeId n,
                                                          const ContextRef& ctx) {
    std::optional<GNode> registered;
    {
        // The entry is copied out within this block, so read access to the table ends before any
        // inference starts.
        auto tips = graph.transforms.tip_placeholders.read();
        auto it = tips->find(GNode{m, n});
        if (it != tips->end())
            registered = it->second;
    }
    if (!registered)
        return std::nullopt;
    if (node_kind(graph, *registered) != NodeKind::AnnAssign)
        return uninferable_result();
    const auto ann = graph_node(graph, *registered).as<nodes::AnnAssign>();
    ValueList out;
    if (ann.value) {
        const InferOutcome outcome =
            infer_node(graph, registered->m, *ann.value, ctx, CollectValue{out});
        // An error counts only if no value came before it. Otherwise the collected values are
        // kept, the annotation is added and the outcome is Done. For `x: int = 3` the list is 3,
        // then an instance of `int`.
        if (is_raised(outcome) && out.empty())
            return InferredValues{{}, outcome};
    }
    append_annotation_values(graph, GNode{registered->m, ann.annotation}, ctx, out);
    return InferredValues{std::move(out), InferOutcome::Done};
}

std::optional<InferredValues> brain_pathlib_path(ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = graph_node(graph, GNode{m, n});
    if (node.kind != NodeKind::Subscript)
        return std::nullopt;
    const NodeId slice = node.as<nodes::Subscript>().slice;
    // The index must be a constant as written: `parents[0]` passes, `parents[i]` does not, even if
    // `i` has a known value.
    if (node_kind(graph, GNode{m, slice}) != NodeKind::Const)
        return std::nullopt;
    const std::optional<GNode> path = stub_source_value(graph, PATHLIB_STUB);
    if (!path)
        return std::nullopt;
    // An empty context keeps the caller's inference state out of the stub's lookup.
    const NodeFirstValue first = first_value_of_node(graph, path->m, path->n, ContextRef());
    if (!first.value || first.value->kind() != ValueKind::NodeRef ||
        node_kind(graph, first.value->node()) != NodeKind::ClassDef)
        return std::nullopt;
    return single_value_result(instance_of_class(graph, first.value->node()));
}

std::optional<InferredValues> brain_numpy_stub(ModuleGraph& graph, std::string_view source,
                                               const ContextRef& ctx) {
    const std::optional<GNode> def = stub_source_value(graph, source);
    if (!def)
        return std::nullopt;
    return infer_all_values(graph, *def, ctx);
}

} // namespace vexorin
