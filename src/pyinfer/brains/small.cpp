/*
 * Answers a handful of library calls and classes, each by its own function that first checks the
 * node's shape and gives nullopt when it doesn't match. Some answers are values already inferred
 * from the call's own operands, such as the second argument of a cast or the receiver of a copy.
 * Others come from Python source built into a small module, whose class or method is then fetched
 * with first_module_binding. Two of them also write to shared graph tables, the locals of a scope
 * and the instance attributes of a class, under write locks.
 */
#include "pyinfer/brains/small.h"

#include <string>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/protocols/iterable.h"

namespace vexorin {

namespace {

// Gives null for a node that is not a call, so callers test the pointer before they read
// arguments.
const nodes::Call* call_payload(const ModuleGraph& graph, GNode g) {
    const Node& node = graph_node(graph, g);
    return node.kind == NodeKind::Call ? &node.as<nodes::Call>() : nullptr;
}

// The elements a sample is drawn from: a literal's element nodes (not inferred),
// or a sequence's values.
std::optional<ValueList> sample_population(ModuleGraph& graph, const Value& v) {
    // A set literal counts here although Python's own sample() wants a sequence; dicts and strings
    // are turned away.
    const bool literal =
        v.kind() == ValueKind::NodeRef && (node_kind(graph, v.node()) == NodeKind::List ||
                                           node_kind(graph, v.node()) == NodeKind::Tuple ||
                                           node_kind(graph, v.node()) == NodeKind::Set);
    if (!literal && v.kind() != ValueKind::SequenceValue)
        return std::nullopt;
    ValueList out;
    for (const Definition& e : iterable_elements(graph, v))
        out.push_back(definition_as_value(e));
    return out;
}

std::optional<std::int64_t> sample_size(const ModuleGraph& graph, const Value& v) {
    std::optional<ConstValue> c = value_constant(graph, v);
    if (!c)
        return std::nullopt;
    // Python's bool is a kind of int, so True draws one element and False none. Floats, strings
    // and other constants give no size.
    if (const bool* b = std::get_if<bool>(&c->data))
        return *b ? 1 : 0;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&c->data))
        return *i;
    return std::nullopt;
}

// The receiver values a copy() answers with: containers only.
bool copyable(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef: {
        const NodeKind k = node_kind(graph, v.node());
        return k == NodeKind::Dict || k == NodeKind::Set || k == NodeKind::List;
    }
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<GNode> first_module_binding(ModuleGraph& graph, ModId m, std::string_view name) {
    const SymId sym = intern_name(graph, name);
    Rc<GraphModule> module = module_by_id(graph, m);
    // The read guard lives until the return, so the table can't change while the binding is looked
    // up. Key 0 is the module's own scope.
    auto tables = module->scope_locals.read();
    auto top = tables->find(0);
    if (!top)
        return std::nullopt;
    return top->first(sym);
}

// Requires k <= count: the divisor count - i then stays at 1 or more. With count 5 and k 3 the
// picks fall in 0..4, 0..3 and 0..2. The same call node with the same sizes gives the same picks,
// so repeated inference agrees.
std::vector<std::uint32_t> sample_picks(NodeId call, std::uint32_t count, std::uint32_t k) {
    std::vector<std::uint32_t> picks;
    std::uint64_t s = (static_cast<std::uint64_t>(call) << 16) ^ 0x9e3779b97f4a7c15ULL;
    for (std::uint32_t i = 0; i < k; ++i) {
        // Unsigned 64-bit arithmetic wraps by definition, which this step relies on. The shift
        // keeps the top 31 bits, so r fits in 32 bits before it is reduced to the remaining range.
        s = s * 0x5851f42d4c957f2dULL + 0x14057b7ef767814fULL;
        auto r = static_cast<std::uint32_t>(s >> 33);
        const std::uint32_t remaining = count - i;
        if (r >= remaining)
            r %= remaining;
        picks.push_back(r);
    }
    return picks;
}

std::optional<InferredValues> brain_random_sample(ModuleGraph& graph, ModId m, NodeId n,
                                                  const ContextRef& ctx) {
    const nodes::Call* call = call_payload(graph, {m, n});
    if (!call || call->args.size() != 2)
        return std::nullopt;
    const GNode population_node{m, call->args[0]};
    std::optional<Value> k_value = infer_only_value(graph, {m, call->args[1]}, ctx);
    if (!k_value)
        return std::nullopt;
    std::optional<std::int64_t> k = sample_size(graph, *k_value);
    if (!k)
        return std::nullopt;
    std::optional<Value> source = infer_only_value(graph, population_node, ctx);
    if (!source)
        return std::nullopt;
    std::optional<ValueList> elements = sample_population(graph, *source);
    // The range is checked in 64 bits before k is narrowed to 32, and it is what meets the
    // precondition of sample_picks. A k of 0 is allowed and yields an empty list.
    if (!elements || *k < 0 || *k > static_cast<std::int64_t>(elements->size()))
        return std::nullopt;
    ValueList chosen;
    for (std::uint32_t r : sample_picks(n, static_cast<std::uint32_t>(elements->size()),
                                        static_cast<std::uint32_t>(*k))) {
        // Each pick indexes the shrunken list, so the erase must follow at once. From [a, b, c,
        // d], picks 1 and 1 take b and then c, and no position is drawn twice.
        chosen.push_back(std::move((*elements)[r]));
        elements->erase(elements->begin() + r);
    }
    return single_value_result(
        Value::sequence(SequenceKind::List, make_rc<ValueList>(std::move(chosen))));
}

std::optional<InferredValues> brain_typing_cast(ModuleGraph& graph, ModId m, NodeId n,
                                                const ContextRef& ctx) {
    const nodes::Call* call = call_payload(graph, {m, n});
    if (!call)
        return std::nullopt;
    // The 0 is never inferred: the test on positional below turns away every argument count but
    // two.
    const NodeId second = call->args.size() == 2 ? call->args[1] : 0;
    const std::size_t positional = call->args.size();
    std::optional<Value> callee = first_value_of_node(graph, m, call->func, ctx).value;
    if (!callee)
        return std::nullopt;
    // The callee is recognised by its inferred qualified name, not by how it is written, so an
    // import under another name still matches.
    std::optional<std::string> type_name = value_type_name(graph, *callee);
    if (!type_name)
        return std::nullopt;
    const bool function = callee->kind() == ValueKind::NodeRef &&
                          (node_kind(graph, callee->node()) == NodeKind::FunctionDef ||
                           node_kind(graph, callee->node()) == NodeKind::AsyncFunctionDef);
    // The name alone is not enough, since the callee must also be a function definition. The cast
    // then answers with whatever its second argument infers to, and the type argument is ignored.
    if (!function || *type_name != "typing.cast" || positional != 2)
        return std::nullopt;
    return infer_all_values(graph, {m, second}, ctx);
}

std::optional<InferredValues> brain_copy_call(ModuleGraph& graph, ModId m, NodeId n,
                                              const ContextRef& ctx) {
    const nodes::Call* call = call_payload(graph, {m, n});
    if (!call || node_kind(graph, {m, call->func}) != NodeKind::Attribute)
        return std::nullopt;
    const NodeId receiver = graph_node(graph, {m, call->func}).as<nodes::Attribute>().value;
    ValueList accepted;
    bool rejected = false;
    // All receiver values must be containers. If the receiver may be a list or a string, the
    // string sets rejected and stops the inference, and the list already accepted is dropped with
    // it.
    infer_node(graph, m, receiver, ctx, [&](Value v) {
        if (!copyable(graph, v)) {
            rejected = true;
            return Flow::Stop;
        }
        accepted.push_back(std::move(v));
        return Flow::Go;
    });
    if (rejected || accepted.empty())
        return std::nullopt;
    // The receiver's values are returned as they are, so the result of copy() is not a distinct
    // object to later inference.
    return InferredValues{std::move(accepted), InferOutcome::Done};
}

std::optional<InferredValues> brain_re_type_carveout(ModuleGraph& graph, ModId m, NodeId n) {
    Rc<GraphModule> module = module_by_id(graph, m);
    // The class takes its name from the assignment target, so the node must sit directly under an
    // assignment with exactly one plain name. Forms such as a = b = type(...) or an attribute
    // target are declined.
    const Node& parent = module->tree.node(module->tree.node(n).parent);
    if (parent.kind != NodeKind::Assign)
        return std::nullopt;
    const auto& assign = parent.as<nodes::Assign>();
    if (assign.targets.size() != 1)
        return std::nullopt;
    const Node& target = module->tree.node(assign.targets[0]);
    if (target.kind != NodeKind::AssignName)
        return std::nullopt;
    const std::string name(atom_view(module->tree, target.as<nodes::Name>().name));
    // For a target named Pattern this yields a class Pattern whose __class_getitem__ returns the
    // class itself, so Pattern[str] can still be inferred as Pattern. Building it under the module
    // name re makes re its home module.
    const std::string source = "class " + name +
                               ":\n    @classmethod\n    def __class_getitem__(cls, item):\n"
                               "        return cls\n";
    std::optional<ModId> built = build_module_from_source(graph, source, "re");
    if (!built)
        return std::nullopt;
    std::optional<GNode> cls = first_module_binding(graph, *built, name);
    if (!cls)
        return std::nullopt;
    return single_value_result(Value::node_ref(*cls));
}

// Makes a class subscriptable by placing the stub's method in the class's own locals, then answers
// with that same class node. The change stays in the graph and replaces any __class_getitem__
// bound there.
std::optional<InferredValues> brain_class_getitem(ModuleGraph& graph, ModId m, NodeId n) {
    std::optional<ModId> built = build_module_from_source(graph, kClassGetitemStub, "");
    if (!built)
        return std::nullopt;
    std::optional<GNode> method = first_module_binding(graph, *built, "__class_getitem__");
    if (!method)
        return std::nullopt;
    const SymId name = intern_name(graph, "__class_getitem__");
    Rc<GraphModule> module = module_by_id(graph, m);
    {
        // The stub is built and looked up before this lock is taken, and the inner block releases
        // it before the result is made.
        auto tables = module->scope_locals.write();
        tables->edit(n)[name] = std::vector<GNode>{*method};
    }
    return single_value_result(Value::node_ref({m, n}));
}

std::optional<InferredValues> brain_argparse_namespace(ModuleGraph& graph, ModId m, NodeId n,
                                                       const ContextRef& ctx) {
    CallArguments a = inferred_call_arguments(graph, m, n, ctx);
    std::vector<SymId> names;
    // Only the keyword names matter; their values are not carried over to the attributes.
    for (const auto& [name, entry] : inferable_keyword_arguments(a))
        names.push_back(name);
    if (names.empty())
        return std::nullopt;
    std::optional<ModId> built =
        build_module_from_source(graph, kNamespaceStub, "__nimbrel_synthetic");
    if (!built)
        return std::nullopt;
    std::optional<GNode> cls = first_module_binding(graph, *built, "Namespace");
    if (!cls)
        return std::nullopt;
    for (SymId name : names) {
        // A name that is already present, for instance one repeated in the list, keeps its first
        // node.
        bool present = false;
        {
            auto table = graph.objects.instance_attributes.write();
            present = (*table)[*cls].contains(name);
        }
        if (present)
            continue;
        // The node is created with no guard on the attribute table held, so the table is locked
        // twice per name: once to look and once to store.
        const GNode empty = new_synthetic_node(graph, NodeKind::EmptyNode, nodes::Empty{});
        auto table = graph.objects.instance_attributes.write();
        (*table)[*cls][name] = std::vector<GNode>{empty};
    }
    return single_value_result(instance_of_class(graph, *cls));
}

} // namespace vexorin
