// The brain dispatcher: every node the engine infers is asked here first.  A node
// gets a `BrainKind` from its shape; a kind with a handler answers in place of the
// per-kind rules, and a handler that declines leaves the node to them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/tree.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

enum class BrainKind : std::uint8_t {
    BuiltinCall = 0,
    DictFromkeys,
    CopyCall,
    StrFormat,
    FunctoolsPartial,
    TypeVarCall,
    TypingSpecialAlias,
    TypingAlias,
    TypedDictFunction,
    NamedtupleCall,
    EnumCall,
    TypingNamedTupleCall,
    NamedTupleClass,
    TypingNamedTupleFunction,
    NumpyFunction,
    NumpyNdarray,
    TypeClassGetitem,
    PathlibPath,
    CollectionsAbcAlias,
    DefaultdictFactory,
    ReTypeCarveout,
    ArgparseNamespace,
    ClassGetitemInjection,
    TypingCast,
    StatisticsQuantiles,
    RandomSample,
    NoBrain,
};

// A kind with its table index (builtin or numpy entry; 0 for the other kinds).
struct BrainClass {
    BrainKind kind = BrainKind::NoBrain;
    std::uint8_t index = 0;
    friend bool operator==(const BrainClass&, const BrainClass&) = default;
};

struct BrainKey {
    BrainClass cls;
    ModId m = 0;
    NodeId n = 0;
    friend bool operator==(const BrainKey&, const BrainKey&) = default;
};

inline constexpr std::array<std::string_view, 18> kBuiltinCallBrains = {
    "bool", "super",     "callable", "property", "getattr",    "hasattr",    "tuple", "set", "list",
    "dict", "frozenset", "type",     "slice",    "isinstance", "issubclass", "len",   "str", "int"};

// The names of the numpy function stubs, by stub index.
inline constexpr std::array<std::string_view, 24> kNumpyFunctionNames = {
    "linspace",      "logspace",      "geomspace",
    "array",         "dot",           "empty_like",
    "concatenate",   "where",         "empty",
    "bincount",      "busday_count",  "busday_offset",
    "can_cast",      "copyto",        "datetime_as_string",
    "is_busday",     "lexsort",       "may_share_memory",
    "packbits",      "shares_memory", "unpackbits",
    "unravel_index", "zeros",         "ones"};

// The handler a node would get, worked out afresh on every call.
BrainClass classify_brain_node(ModuleGraph& graph, ModId m, NodeId n);
// The same as the dispatch finds it, with what the node's tree shape rules out
// remembered per node; it gives what classify_brain_node gives.
BrainClass sieved_brain_node(ModuleGraph& graph, ModId m, NodeId n);

// Whether no brain answers for any node of this kind, whatever the engine holds:
// the kinds that `classify_brain_node` never gives a handler.
bool kind_never_takes_tip(NodeKind kind);

// The answer of the node's brain, or none when ordinary inference goes on.
std::optional<InferredValues> dispatch_brain_tip(ModuleGraph& graph, GNode node,
                                                 const ContextRef& ctx);

// After a builtin call's answer: a lone node reference to the root of a module
// the engine built, which has no parent yet, gets the call as its parent.  A
// module loaded from a file or snapshot keeps its own place (its climbs, and so
// its messages, would otherwise pass into the caller), and so does a root the
// call's own climb reaches (a cycle no climb leaves).
void record_builtin_parent(ModuleGraph& graph, GNode call, const InferredValues& answer);

// "a.b.c" for a chain of attributes over a name; none for any other shape.
std::optional<std::string> dotted_name_of_expr(const ModuleGraph& graph, ModId m, NodeId n);

bool has_namedtuple_base(const ModuleGraph& graph, ModId m, std::span<const NodeId> bases);
bool is_typing_name_expr(const ModuleGraph& graph, ModId m, NodeId n);
bool is_random_sample_call(const ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
