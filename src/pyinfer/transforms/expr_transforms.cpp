/*
 * Checks single expression nodes against fixed spellings and small structural tests, and answers
 * each match by emptying the inference caches. The four `run_*` functions each expect one kind of
 * node and hand the outcome of their tests to `wipe_if`, so a test that fails leaves the caches
 * alone. Most tests read only the tree or the bindings of a name; the one for `x.parents[...]` has
 * to infer a value. That rule is also the one that leaves something behind, an entry in
 * `graph.transforms.pathlib_parents_subscripts`, which is the only state written here besides the
 * caches.
 */
#include "pyinfer/transforms/expr_transforms.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/transforms/class_queries.h"
#include "pyinfer/transforms/import_predicates.h"
#include "pyinfer/transforms/transforms.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

// The numpy functions a bare name stands for inside numpy; an attribute of the
// numpy module also names the four array-range functions.
constexpr std::string_view kNumpyMembers[] = {"dot",
                                              "array",
                                              "where",
                                              "empty",
                                              "zeros",
                                              "copyto",
                                              "lexsort",
                                              "bincount",
                                              "can_cast",
                                              "packbits",
                                              "is_busday",
                                              "empty_like",
                                              "unpackbits",
                                              "concatenate",
                                              "busday_count",
                                              "busday_offset",
                                              "shares_memory",
                                              "unravel_index",
                                              "may_share_memory",
                                              "datetime_as_string",
                                              "ones",
                                              "linspace",
                                              "logspace",
                                              "geomspace"};
// The span covers the first 20 entries, `dot` to `datetime_as_string`, and leaves out the last
// four, `ones`, `linspace`, `logspace` and `geomspace`. The order of the array therefore carries
// meaning: a name that should also match when it stands bare belongs before `ones`, and the 20 has
// to grow with it.
constexpr std::span<const std::string_view> kNumpyNameMembers{kNumpyMembers, 20};
// The whole array, 24 names, so whatever matches as a bare name also matches as an attribute.
constexpr std::span<const std::string_view> kNumpyAttributeMembers{kNumpyMembers};

// Only the spelling counts: `Dict` is listed and `dict` is not, so the builtin generic never
// matches. Functions and constants such as `cast` and `TYPE_CHECKING` are members too, so
// subscripting one of them is treated like subscripting `List`.
constexpr std::string_view kTypingMemberNames[] = {"AbstractSet",
                                                   "Annotated",
                                                   "Any",
                                                   "AnyStr",
                                                   "AsyncContextManager",
                                                   "AsyncGenerator",
                                                   "AsyncIterable",
                                                   "AsyncIterator",
                                                   "Awaitable",
                                                   "BinaryIO",
                                                   "ByteString",
                                                   "Callable",
                                                   "ChainMap",
                                                   "ClassVar",
                                                   "Collection",
                                                   "Concatenate",
                                                   "Container",
                                                   "ContextManager",
                                                   "Coroutine",
                                                   "Counter",
                                                   "DefaultDict",
                                                   "Deque",
                                                   "Dict",
                                                   "Final",
                                                   "ForwardRef",
                                                   "FrozenSet",
                                                   "Generator",
                                                   "Generic",
                                                   "Hashable",
                                                   "IO",
                                                   "ItemsView",
                                                   "Iterable",
                                                   "Iterator",
                                                   "KeysView",
                                                   "List",
                                                   "Literal",
                                                   "LiteralString",
                                                   "Mapping",
                                                   "MappingView",
                                                   "Match",
                                                   "MutableMapping",
                                                   "MutableSequence",
                                                   "MutableSet",
                                                   "NamedTuple",
                                                   "Never",
                                                   "NewType",
                                                   "NoReturn",
                                                   "NotRequired",
                                                   "Optional",
                                                   "OrderedDict",
                                                   "ParamSpec",
                                                   "ParamSpecArgs",
                                                   "ParamSpecKwargs",
                                                   "Pattern",
                                                   "Protocol",
                                                   "Required",
                                                   "Reversible",
                                                   "Self",
                                                   "Sequence",
                                                   "Set",
                                                   "Sized",
                                                   "SupportsAbs",
                                                   "SupportsBytes",
                                                   "SupportsComplex",
                                                   "SupportsFloat",
                                                   "SupportsIndex",
                                                   "SupportsInt",
                                                   "SupportsRound",
                                                   "TYPE_CHECKING",
                                                   "Text",
                                                   "TextIO",
                                                   "Tuple",
                                                   "Type",
                                                   "TypeAlias",
                                                   "TypeAliasType",
                                                   "TypeGuard",
                                                   "TypeVar",
                                                   "TypeVarTuple",
                                                   "TypedDict",
                                                   "Union",
                                                   "Unpack",
                                                   "ValuesView",
                                                   "assert_never",
                                                   "assert_type",
                                                   "cast",
                                                   "clear_overloads",
                                                   "dataclass_transform",
                                                   "final",
                                                   "get_args",
                                                   "get_origin",
                                                   "get_overloads",
                                                   "get_type_hints",
                                                   "is_typeddict",
                                                   "no_type_check",
                                                   "no_type_check_decorator",
                                                   "overload",
                                                   "override",
                                                   "reveal_type",
                                                   "runtime_checkable"};
// Pins the size of the list: adding or dropping a name without changing the 99 stops the build, so
// an accidental edit can't pass unnoticed.
static_assert(std::size(kTypingMemberNames) == 99);

// Compares whole strings, case included, in a linear scan, so neither list has to be sorted.
bool one_of(std::string_view text, std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

// A prefix test on the module's name, so submodules such as `numpy.linalg` count as well as
// `numpy` itself.
bool in_numpy_module(const ModuleGraph& graph, ModId m) {
    return module_by_id(graph, m)->name.starts_with("numpy");
}

// `x.parents` whose first value is an instance of pathlib's `_PathParents`.
bool indexes_path_parents(ModuleGraph& graph, GNode value) {
    // The attribute name is checked before anything is inferred, so a subscript of some other
    // expression costs no inference here.
    const std::optional<AttributeParts> a = attribute_parts(graph, value.m, value.n);
    if (!a || a->attrname != "parents")
        return false;
    // Infers the whole `x.parents`, not `x`, and looks at the first value alone; a later value of
    // the right class would not make the test succeed.
    const NodeFirstValue first = first_value_of_node(graph, value.m, value.n, ContextRef());
    if (!first.value || (first.value->kind() != ValueKind::Instance &&
                         first.value->kind() != ValueKind::ExceptionInstance))
        return false;
    // The value is known to be an instance here, so the comparison is with the qualified name
    // found through its node. A class object is turned away by the kind test above, even if it is
    // the class `_PathParents` itself.
    return node_qualified_name(graph, first.value->node()) == "pathlib._PathParents";
}

// The placeholder has to hang directly under an annotated assignment whose scope is a class with a
// dataclass decorator. For `x: int = 0` in a method of such a class the scope is the method, so
// the answer is no. A class without decorators gives an empty list, for which `any_of` is false.
bool is_dataclass_placeholder(ModuleGraph& graph, GNode placeholder) {
    const std::optional<GNode> parent = node_parent(graph, placeholder);
    if (!parent || node_kind(graph, *parent) != NodeKind::AnnAssign)
        return false;
    const GNode scope = node_scope(graph, *parent);
    if (!node_is_classdef(graph, scope))
        return false;
    const std::vector<GNode> decorators = node_decorators(graph, scope.m, scope.n);
    return std::any_of(decorators.begin(), decorators.end(),
                       [&](GNode d) { return is_dataclass_decorator(graph, d.m, d.n); });
}

// The caller's test has run to its end before this is entered, so the caches are not emptied while
// a test is still using them.
void wipe_if(ModuleGraph& graph, bool fired) {
    if (fired)
        wipe_inference_caches(graph);
}

} // namespace

// Walks down through nested subscripts until it meets a name or an attribute. For
// `typing.Dict[str, int][0]` the caller passes the inner subscript, the call goes on to
// `typing.Dict`, and `Dict` is in the list, so the result is true. A call such as `f()[0]` ends in
// the default case with false.
bool looks_like_typing_subscript(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = transform_tree(graph, m);
    const Node& node = tree.node(n);
    switch (node.kind) {
    // Only the part after the last dot is compared. `typing.Dict` and `t.Dict` both match on
    // `Dict`, and what stands before the dot is not looked at.
    case NodeKind::Attribute:
        return one_of(atom_view(tree, node.as<nodes::Attribute>().attrname), kTypingMemberNames);
    case NodeKind::Name:
        return one_of(atom_view(tree, node.as<nodes::Name>().name), kTypingMemberNames);
    case NodeKind::Subscript:
        return looks_like_typing_subscript(graph, m, node.as<nodes::Subscript>().value);
    default:
        return false;
    }
}

// The node must be a Name: `name_id_text` yields nothing for other kinds, and its result is
// dereferenced without a test.
void run_name_transforms(ModuleGraph& graph, GNode name) {
    const std::string_view id = *name_id_text(graph, name.m, name.n);
    // The spelling is tested first, so the module is looked up only for names in the list. The
    // same `dot` in a module outside numpy does nothing.
    wipe_if(graph, one_of(id, kNumpyNameMembers) && in_numpy_module(graph, name.m));
    if (id == "type") {
        const std::optional<GNode> parent = node_parent(graph, name);
        // It is enough that the name's direct parent is a Subscript; which side of the brackets
        // the name is on is not examined. A plain `type(x)` has a Call as its parent and doesn't
        // fire.
        wipe_if(graph, parent && node_kind(graph, *parent) == NodeKind::Subscript);
    }
}

// The node must be an Attribute, since the optional parts are dereferenced unchecked.
void run_attribute_transforms(ModuleGraph& graph, GNode attribute) {
    const AttributeParts a = *attribute_parts(graph, attribute.m, attribute.n);
    // The three tests run from cheap to costly, and the name lookup comes last. For `np.array`
    // under `import numpy as np`, `array` is in the list, `np` is a Name and its import binds
    // numpy, so the caches are emptied. In `a.np.array` the part before `array` is itself an
    // Attribute, so the second test ends it.
    wipe_if(graph, one_of(a.attrname, kNumpyAttributeMembers) &&
                       node_kind(graph, a.value) == NodeKind::Name &&
                       name_is_numpy_import(graph, a.value.m, a.value.n));
    // Fires whatever stands before the dot. `ndarray` is not in the list used above, so one
    // attribute can't set off both rules.
    wipe_if(graph, a.attrname == "ndarray");
}

void run_subscript_transforms(ModuleGraph& graph, GNode subscript) {
    // The part before the brackets belongs to the same tree as the subscript, so it takes over the
    // module id.
    const GNode value{subscript.m, graph_node(graph, subscript).as<nodes::Subscript>().value};
    if (indexes_path_parents(graph, value)) {
        // The entry is made under the subscript, not under its value, and before the caches are
        // emptied, so inference that starts over from empty caches can already find it.
        graph.transforms.pathlib_parents_subscripts.write()->insert(subscript);
        wipe_inference_caches(graph);
    }
    // `parents` is not a typing name, so this can't fire for a subscript recorded above, and one
    // subscript empties the caches at most once.
    wipe_if(graph, looks_like_typing_subscript(graph, value.m, value.n));
}

void run_placeholder_transforms(ModuleGraph& graph, GNode placeholder) {
    wipe_if(graph, is_dataclass_placeholder(graph, placeholder));
}

} // namespace vexorin
