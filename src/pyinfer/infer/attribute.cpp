/*
 * Finds the values an attribute expression can have, and the definition a dotted name points at.
 * For an expression, the owner is inferred first, and each of its values goes to
 * AttributeValuesOfOwner, which looks the attribute up on it and forwards the answers to the
 * caller's consumer. A dotted name takes no such inference: the longest prefix that leads to a
 * result is loaded as a module, and the remaining parts are looked up in nested scopes.
 */
#include "pyinfer/infer/attribute.h"

#include <string>
#include <vector>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/constraint.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/finder.h"
#include "pyinfer/loading/loader.h"

namespace vexorin {

namespace {

bool is_sys_module(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::NodeRef && v.node().n == 0 &&
           node_kind(graph, v.node()) == NodeKind::Module &&
           module_by_id(graph, v.node().m)->name == "sys";
}

// The class whose constraints narrow `owner.attr`: an instance's class, or a class.
std::optional<GNode> constraining_class(const ModuleGraph& graph, const Value& owner) {
    if (owner.kind() == ValueKind::Instance || owner.kind() == ValueKind::ExceptionInstance)
        return owner.node();
    if (owner.kind() == ValueKind::NodeRef && node_is_classdef(graph, owner.node()))
        return owner.node();
    return std::nullopt;
}

// Asks each owner value for the attribute.  The working context is replaced by a
// copy for each owner, and later owners start from that copy.
struct AttributeValuesOfOwner {
    ValueConsumer outer;
    // Refers to a local of infer_attribute_node, so this object must not outlive that call.
    ContextRef& working;
    ModuleGraph& graph;
    GNode attribute;
    SymId name;
    bool is_argv;

    Flow operator()(Value owner) {
        if (owner.is_uninferable())
            return outer(std::move(owner));
        working = clone_inference_context(working);
        // Read before the owner is bound and put back after the lookup: the next owner's copy is
        // made from this context and must not start with this owner bound.
        std::optional<Value> remembered = *working->bound_value.read();
        *working->bound_value.write() = owner;
        if (std::optional<GNode> cls = constraining_class(graph, owner)) {
            Rc<ConstraintList> list = name_constraint_list(graph, attribute, *cls);
            working->constraints_by_name.write()->set(name, std::move(list));
        }
        Flow answer = Flow::Go;
        if (is_argv && is_sys_module(graph, owner)) {
            // Command-line arguments are never known.
            answer = outer(Value::uninferable());
        } else {
            // The flag alone decides the answer. While it stays false the next owner is tried,
            // even if the lookup gave nothing for this one.
            bool stopped = false;
            infer_value_attribute(graph, owner, name, working,
                                  ForwardValueNotingStop{outer, stopped});
            answer = stopped ? Flow::Stop : Flow::Go;
        }
        *working->bound_value.write() = std::move(remembered);
        return answer;
    }
};

// The first definition of each remaining part, scope by scope.
std::optional<GNode> walk_parts(ModuleGraph& graph, GNode at, std::span<const std::string> parts) {
    for (const std::string& part : parts) {
        const SymId name = intern_name(graph, part);
        Rc<GraphModule> mod = module_by_id(graph, at.m);
        auto scopes = mod->scope_locals.read();
        // Each part is looked up in the scope of the node found before it, so a definition that
        // has no scope ends the walk if parts remain. With no parts the start node is returned.
        auto scope = scopes->find(at.n);
        if (!scope)
            return std::nullopt;
        std::optional<GNode> first = scope->first(name);
        if (!first)
            return std::nullopt;
        at = *first;
    }
    return at;
}

} // namespace

InferOutcome infer_attribute_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                  ValueConsumer consumer) {
    const Node& node = graph_node(graph, {m, n});
    if (node.kind != NodeKind::Attribute && node.kind != NodeKind::AssignAttr)
        return raised(InferenceErrorKind::Inference);
    const auto& attr = node.as<nodes::Attribute>();
    const SymId name = atom_sym(graph, m, attr.attrname);
    const NodeId owner = attr.value;
    ContextRef working = ctx;
    AttributeValuesOfOwner each{consumer, working, graph,
                                {m, n},   name,    name_view(graph, name) == "argv"};
    // The owner is inferred under the caller's ctx; `working` serves only the lookups on its
    // values.
    return infer_node(graph, m, owner, ctx, each);
}

std::optional<GNode> resolve_qualified_name(ModuleGraph& graph, std::string_view dotted) {
    const std::vector<std::string> parts = split_dotted_name(dotted);
    // The end of each part in the text, so a prefix is a cut of it.
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; const std::string& part : parts) {
        // For "os.path.join" the ends are 2, 7 and 12; the extra 1 below skips the dot.
        ends.push_back(at + part.size());
        at = ends.back() + 1;
    }
    // k is the number of parts taken as the module, longest first: "os.path" with "join" left
    // over, then "os" with "path" and "join". One part is always left over, so a name without a
    // dot gives nothing.
    for (std::size_t k = parts.size(); k-- > 1;) {
        LoadOutcome o = import_module_by_name(graph, dotted.substr(0, ends[k - 1]), true);
        // A prefix that does not load and one whose scopes lack the rest both lead on to the next
        // shorter prefix.
        const auto* loaded = std::get_if<Loaded>(&o);
        if (!loaded)
            continue;
        const std::span<const std::string> rest = std::span(parts).subspan(k);
        if (std::optional<GNode> found = walk_parts(graph, {loaded->id, 0}, rest))
            return found;
    }
    return std::nullopt;
}

} // namespace vexorin
