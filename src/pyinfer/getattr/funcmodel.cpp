/*
 * Answers attribute lookups on a function or lambda from its syntax tree, without inferring
 * anything. The lookup is a chain of name tests ending in a list of names that yield a placeholder
 * node. Defaults and annotations are handed out as references to their expression nodes, so
 * evaluating them is left to whoever receives the value. An empty result means the function has no
 * answer for that name.
 */
#include "pyinfer/getattr/funcmodel.h"

#include <algorithm>
#include <array>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/objmodel.h"

namespace vexorin {

namespace {

// Tested last, so a name that has its own branch in the lookup gains nothing from being listed
// here. The array size has to equal the number of names: a larger size would pad the array with
// empty views, and an empty name would then match.
constexpr std::array<std::string_view, 18> kPlaceholderNames = {
    "__eq__",        "__ne__",           "__lt__",           "__gt__",     "__str__",
    "__dir__",       "__repr__",         "__hash__",         "__call__",   "__code__",
    "__class__",     "__sizeof__",       "__reduce__",       "__format__", "__closure__",
    "__reduce_ex__", "__subclasshook__", "__getattribute__",
};

bool is_placeholder_name(std::string_view name) {
    return std::find(kPlaceholderNames.begin(), kPlaceholderNames.end(), name) !=
           kPlaceholderNames.end();
}

// Gives null for a node that is neither a function definition nor a lambda. Node ids are local to
// a module, so the arguments id is paired with the function's own module.
const nodes::Arguments* arguments_of(const ModuleGraph& graph, GNode f) {
    const Node& node = graph_node(graph, f);
    NodeId args = 0;
    if (const auto* def = node.try_as<nodes::FunctionDef>())
        args = def->args;
    else if (const auto* lambda = node.try_as<nodes::Lambda>())
        args = lambda->args;
    else
        return nullptr;
    return graph_node(graph, {f.m, args}).try_as<nodes::Arguments>();
}

Value empty_dict() {
    return Value::dict(make_rc<DictEntries>());
}

Value none_value() {
    return Value::constant(make_rc<ConstValue>(ConstValue::none()));
}

bool is_assign_name(const ModuleGraph& graph, GNode g) {
    return node_kind(graph, g) == NodeKind::AssignName;
}

// Falls back to None for a lambda, for a function without a docstring and for a docstring node
// that yields no constant.
Value doc_value(const ModuleGraph& graph, GNode f) {
    const auto* def = graph_node(graph, f).try_as<nodes::FunctionDef>();
    if (def && def->doc_node)
        if (std::optional<ConstValue> c =
                doc_node_constant(*module_by_id(graph, f.m), *def->doc_node))
            return Value::constant(make_rc<ConstValue>(std::move(*c)));
    return none_value();
}

Value defaults_value(const ModuleGraph& graph, GNode f) {
    std::vector<GNode> defaults = default_value_nodes(graph, f);
    // Python reports None, not an empty tuple, for a function without positional defaults.
    if (defaults.empty())
        return none_value();
    auto elements = make_rc<ValueList>();
    for (GNode d : defaults)
        elements->push_back(Value::node_ref(d));
    return Value::sequence(SequenceKind::Tuple, std::move(elements));
}

// The result is a dict in every case, empty when no keyword-only parameter has a default.
Value kwdefaults_value(const ModuleGraph& graph, GNode f) {
    auto entries = make_rc<DictEntries>();
    if (const nodes::Arguments* a = arguments_of(graph, f)) {
        // The two lists run in parallel, and the shorter one bounds the loop so that neither is
        // read past its end.
        const std::size_t n = std::min(a->kwonlyargs.size(), a->kw_defaults.size());
        for (std::size_t i = 0; i < n; ++i) {
            const GNode param{f.m, a->kwonlyargs[i]};
            // An empty slot marks a required keyword-only parameter: `def f(*, a, b=2)` produces
            // an entry for `b` alone.
            if (!a->kw_defaults[i] || !is_assign_name(graph, param))
                continue;
            entries->emplace_back(const_string_value(node_name_string(graph, param).value_or("")),
                                  Value::node_ref({f.m, *a->kw_defaults[i]}));
        }
    }
    return Value::dict(std::move(entries));
}

// Parameters with their annotations, regular then keyword-only then positional-only
// (the order the reference walks them in), and "return" last; a name met again keeps
// its place and takes the later annotation.
Value annotations_value(const ModuleGraph& graph, GNode f) {
    const auto* def = graph_node(graph, f).try_as<nodes::FunctionDef>();
    // A lambda cannot carry annotations, so it leaves with the empty dict.
    const nodes::Arguments* a = def ? arguments_of(graph, f) : nullptr;
    if (!a)
        return empty_dict();
    // A vector keeps insertion order, which becomes the order of the dict. For `def f(x: int, /,
    // y: str) -> bool` the keys come out as y, x, return.
    std::vector<std::pair<std::string, NodeId>> pairs;
    auto add = [&](std::string key, NodeId annotation) {
        for (auto& [k, v] : pairs)
            if (k == key) {
                v = annotation;
                return;
            }
        pairs.emplace_back(std::move(key), annotation);
    };
    auto walk = [&](std::span<const NodeId> params, std::span<const OptNodeId> annotations) {
        const std::size_t n = std::min(params.size(), annotations.size());
        for (std::size_t i = 0; i < n; ++i)
            if (annotations[i] && is_assign_name(graph, {f.m, params[i]}))
                add(node_name_string(graph, {f.m, params[i]}).value_or(""), *annotations[i]);
    };
    walk(a->args, a->arg_annotations);
    walk(a->kwonlyargs, a->kwonly_annotations);
    walk(a->posonlyargs, a->posonly_annotations);
    // Appended without the duplicate search, since `return` is a keyword and cannot be a parameter
    // name.
    if (def->returns)
        pairs.emplace_back("return", *def->returns);
    auto entries = make_rc<DictEntries>();
    for (auto& [k, v] : pairs)
        entries->emplace_back(const_string_value(std::move(k)), Value::node_ref({f.m, v}));
    return Value::dict(std::move(entries));
}

// Binds one of the two object stubs to the function itself as receiver. If the stubs cannot be
// had, the lookup reports the attribute as absent.
std::optional<Value> object_stub_method(ModuleGraph& graph, GNode f, bool new_stub) {
    std::optional<std::pair<GNode, GNode>> stubs = object_method_stubs(graph);
    if (!stubs)
        return std::nullopt;
    return Value::bound_method(new_stub ? stubs->first : stubs->second,
                               make_rc<Value>(Value::node_ref(f)));
}

} // namespace

Value const_string_value(std::string text) {
    return Value::constant(make_rc<ConstValue>(ConstValue::str(std::move(text))));
}

// Python matches defaults to the last positional parameters, so in `def f(a, b=1, c=2)` the two
// nodes belong to `b` and `c`.
std::vector<GNode> default_value_nodes(const ModuleGraph& graph, GNode f) {
    std::vector<GNode> out;
    if (const nodes::Arguments* a = arguments_of(graph, f))
        for (NodeId d : a->defaults)
            out.push_back({f.m, d});
    return out;
}

std::optional<Value> function_model_attribute(ModuleGraph& graph, GNode f, std::string_view name) {
    if (name == "__name__") {
        std::optional<std::string> n = node_name_string(graph, f);
        if (!n)
            return std::nullopt;
        return const_string_value(std::move(*n));
    }
    if (name == "__qualname__")
        return const_string_value(node_qualified_name(graph, f));
    if (name == "__module__")
        return const_string_value(module_by_id(graph, f.m)->name);
    if (name == "__doc__")
        return doc_value(graph, f);
    if (name == "__defaults__")
        return defaults_value(graph, f);
    if (name == "__kwdefaults__")
        return kwdefaults_value(graph, f);
    if (name == "__annotations__")
        return annotations_value(graph, f);
    if (name == "__dict__" || name == "__globals__")
        return empty_dict();
    // The function serves both as the method and as its receiver.
    if (name == "__get__")
        return Value::bound_method_deferred(f, make_rc<Value>(Value::node_ref(f)));
    if (name == "__new__" || name == "__init__")
        return object_stub_method(graph, f, name == "__new__");
    // Two lookups of the same name return different nodes, so these results cannot be compared by
    // node.
    if (is_placeholder_name(name))
        return Value::node_ref(new_synthetic_node(graph, NodeKind::Unknown, nodes::Empty{}));
    return std::nullopt;
}

} // namespace vexorin
