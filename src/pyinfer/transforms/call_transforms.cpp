/*
 * Tests one Call node against a fixed sequence of library-call patterns and empties the inference
 * caches for each pattern that matches. The callee's spelling is read once into a CallParts, and
 * many rules compare nothing but that text and the kinds of the arguments; the `format` and
 * dataclass `field()` rules may run inference as well. Nothing is returned: a match shows in the
 * wiped caches and, for those two rules, in a set under graph.transforms.
 */
#include "pyinfer/transforms/call_transforms.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/transforms/class_queries.h"
#include "pyinfer/transforms/import_predicates.h"
#include "pyinfer/transforms/transforms.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

// Matched against a bare Name callee by spelling alone, with no scope lookup, so `len(x)` fires
// and `obj.len(x)` does not.
constexpr std::string_view kBuiltinCallNames[] = {
    "set",     "len",      "str",      "int",       "bool",       "list",
    "dict",    "type",     "super",    "tuple",     "slice",      "getattr",
    "hasattr", "callable", "property", "frozenset", "isinstance", "issubclass"};

bool one_of(std::string_view text, std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

// The callee's shapes, read once per call before the chain runs.
struct CallParts {
    GNode call;
    GNode callee;
    std::optional<std::string_view> identifier; // a Name callee
    std::optional<AttributeParts> attribute;    // an Attribute callee
    std::optional<std::string_view> name;       // either of the two

    // An empty optional equals no text, so a callee that is neither a Name nor an Attribute, as in
    // `f()(x)`, matches no name.
    bool named(std::string_view text) const { return name == text; }
    bool attribute_named(std::string_view text) const {
        return attribute && attribute->attrname == text;
    }
};

CallParts call_parts(const ModuleGraph& graph, GNode call) {
    // The node must be a Call: call_func_node gives none for other kinds, and the result is
    // dereferenced at once.
    CallParts p{call, *call_func_node(graph, call.m, call.n), {}, {}, {}};
    p.identifier = name_id_text(graph, p.callee.m, p.callee.n);
    p.attribute = attribute_parts(graph, p.callee.m, p.callee.n);
    // For `typing.cast(...)` name is "cast" and identifier is empty; for `cast(...)` both are
    // "cast".
    p.name = p.attribute ? std::optional(p.attribute->attrname) : p.identifier;
    return p;
}

// Whether the expression is a Name spelled `id`.
bool is_name_of(const ModuleGraph& graph, GNode g, std::string_view id) {
    return name_id_text(graph, g.m, g.n) == id;
}

// An Attribute callee `<id>.<attr>`.
bool is_dotted_callee(const ModuleGraph& graph, const CallParts& p, std::string_view id,
                      std::string_view attr) {
    // One level deep: in `pkg.argparse.Namespace(...)` the value is itself an Attribute, so the
    // test for `argparse` fails.
    return p.attribute_named(attr) && is_name_of(graph, p.attribute->value, id);
}

bool is_utf8_str(const ConstValue& c) {
    return std::holds_alternative<ConstValue::Str>(c.data);
}

// `'...'.format(...)`, or `s.format(...)` where `s` has one value, such a string.
bool is_format_on_str(ModuleGraph& graph, const CallParts& p) {
    if (!p.attribute_named("format"))
        return false;
    // The attribute is set here, since its name was just matched. Inference is left to the last
    // case, a Name receiver; other receiver kinds, such as a call, are turned down without it.
    const GNode v = p.attribute->value;
    const Node& receiver = graph_node(graph, v);
    if (receiver.kind == NodeKind::Const)
        return is_utf8_str(receiver.as<nodes::Const>().value);
    if (receiver.kind != NodeKind::Name)
        return false;
    const std::optional<Value> only = infer_only_value(graph, v, new_inference_context(graph));
    if (!only)
        return false;
    const std::optional<ConstValue> c = value_constant(graph, *only);
    return c && is_utf8_str(*c);
}

bool is_gi_require_version(const ModuleGraph& graph, const CallParts& p) {
    if (p.identifier != "require_version" && !is_dotted_callee(graph, p, "gi", "require_version"))
        return false;
    // Keyword arguments are not counted, so both values have to be positional constants, as in
    // `gi.require_version('Gtk', '3.0')`.
    const std::vector<GNode> args = call_positional_args(graph, p.call.m, p.call.n);
    return args.size() == 2 && std::all_of(args.begin(), args.end(), [&](GNode a) {
               return node_kind(graph, a) == NodeKind::Const;
           });
}

bool is_re_pattern_type(const ModuleGraph& graph, const CallParts& p) {
    const std::string& module = module_by_id(graph, p.call.m)->name;
    if ((module != "re" && module != "regex") || p.identifier != "type")
        return false;
    // The call has to be the direct child of the assignment, as in `Pattern = type(...)`; nested
    // in a tuple, its parent is the tuple and the rule does not fire.
    const std::optional<GNode> parent = node_parent(graph, p.call);
    return parent && is_re_pattern_assignment(graph, parent->m, parent->n);
}

// The callee read afresh from the call node: an Attribute or a Name `sample`.
bool calls_sample(const ModuleGraph& graph, GNode call) {
    const GNode callee = *call_func_node(graph, call.m, call.n);
    if (auto a = attribute_parts(graph, callee.m, callee.n))
        return a->attrname == "sample";
    return is_name_of(graph, callee, "sample");
}

bool is_typing_alias(const ModuleGraph& graph, const CallParts& p) {
    if (p.identifier != "_alias" && p.identifier != "_DeprecatedGenericAlias")
        return false;
    const std::vector<GNode> args = call_positional_args(graph, p.call.m, p.call.n);
    if (args.size() != 2)
        return false;
    // Checks the kind of the first argument, not its value: `_alias(list, 1)` passes, while a
    // string or a call in first place does not.
    const NodeKind first = node_kind(graph, args.front());
    return first == NodeKind::Attribute || first == NodeKind::Name;
}

bool is_typing_special_alias(const ModuleGraph& graph, const CallParts& p) {
    if (p.identifier != "_TupleType" && p.identifier != "_CallableType")
        return false;
    const std::vector<GNode> args = call_positional_args(graph, p.call.m, p.call.n);
    if (args.empty())
        return false;
    // The two names want different shapes: `_TupleType(tuple, ...)` needs the bare Name `tuple`,
    // `_CallableType(...)` an Attribute such as `collections.abc.Callable`.
    if (*p.identifier == "_TupleType")
        return is_name_of(graph, args.front(), "tuple");
    return node_kind(graph, args.front()) == NodeKind::Attribute;
}

void record(BorrowCell<std::unordered_set<GNode, FxHash>>& table, GNode node) {
    table.write()->insert(node);
}

} // namespace

std::vector<GNode> call_positional_args(const ModuleGraph& graph, ModId m, NodeId n) {
    std::vector<GNode> out;
    if (const auto* call = transform_tree(graph, m).node(n).try_as<nodes::Call>())
        for (NodeId a : call->args)
            out.push_back(GNode{m, a});
    return out;
}

bool is_re_pattern_assignment(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = transform_tree(graph, m);
    const Node& node = tree.node(n);
    if (node.kind != NodeKind::Assign)
        return false;
    // `Pattern = Match = ...` has two targets and fails, as does an attribute or tuple target.
    const IdList& targets = node.as<nodes::Assign>().targets;
    if (targets.size() != 1 || tree.node(targets.front()).kind != NodeKind::AssignName)
        return false;
    // An AssignName carries the same payload struct as a Name, hence the read as nodes::Name.
    const std::string_view name =
        atom_view(tree, tree.node(targets.front()).as<nodes::Name>().name);
    return name == "Pattern" || name == "Match";
}

void run_call_transforms(ModuleGraph& graph, GNode call) {
    const CallParts p = call_parts(graph, call);
    auto wipe_if = [&](bool fired) {
        if (fired)
            wipe_inference_caches(graph);
    };
    wipe_if(is_dotted_callee(graph, p, "argparse", "Namespace"));
    wipe_if(p.identifier && one_of(*p.identifier, kBuiltinCallNames));
    wipe_if(is_dotted_callee(graph, p, "dict", "fromkeys"));
    wipe_if(p.attribute_named("copy"));
    if (is_format_on_str(graph, p)) {
        // Recorded before the wipe, so whatever is inferred from the emptied caches onward finds
        // the call in the set.
        record(graph.transforms.format_calls, call);
        wipe_inference_caches(graph);
    }
    if (is_dataclass_field_call(graph, call.m, call.n)) {
        record(graph.transforms.dataclass_field_calls, call);
        wipe_inference_caches(graph);
    }
    wipe_if(p.identifier == "partial" || is_dotted_callee(graph, p, "functools", "partial"));
    wipe_if(is_gi_require_version(graph, p));
    wipe_if(p.named("namedtuple"));
    wipe_if(p.named("Enum"));
    wipe_if(p.named("NamedTuple"));
    wipe_if(p.named("sample"));
    wipe_if(is_re_pattern_type(graph, p));
    wipe_if(is_quantiles_call(graph, call.m, call.n));
    // A call of `sample` fires here as well as in the rule on the name above: `random.sample(xs,
    // 2)` wipes twice.
    wipe_if(calls_sample(graph, call));
    wipe_if(p.named("cast"));
    wipe_if(p.named("TypeVar") || p.named("NewType"));
    wipe_if(is_typing_alias(graph, p));
    wipe_if(is_typing_special_alias(graph, p));
}

} // namespace vexorin
