// The container constructors tuple, list, set, frozenset and dict: the container a
// call builds from its argument, element by element, with constants deduplicated
// for the set kinds as Python's equality of numbers would.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;

enum class ContainerKind : std::uint8_t { List = 0, Tuple = 1, Set = 2, FrozenSet = 3 };

// Where a converted value's elements come from.
enum class ContainerSourceKind : std::uint8_t {
    List = 0,
    Tuple = 1,
    Set = 2,
    FrozenSet = 3,
    DictItems = 4,
    DictKeys = 5,
    DictValues = 6,
};

// What `to_container` makes of a value: a container, nothing, or an error that
// ends the whole call's answer.
struct ContainerConversion {
    enum class Form : std::uint8_t { Value, NoValue, Error };
    Form form = Form::NoValue;
    Value value;
};

std::optional<InferredValues> container_call(ModuleGraph& graph, const std::vector<GNode>& args,
                                             ModId m, NodeId n, ContainerKind kind,
                                             const ContextRef& ctx);

ContainerConversion to_container(ModuleGraph& graph, const Value& v, ContainerKind kind,
                                 const ContextRef& ctx);

// A new container of the constants in order; the set kinds keep the first of
// several equal constants.
Value container_of_constants(ContainerKind kind, const std::vector<ConstValue>& constants);

std::optional<InferredValues> dict_call(ModuleGraph& graph, ModId m, NodeId n,
                                        const ContextRef& ctx);

// The entries a dict(...) argument pairs up: a literal's element nodes, a
// sequence's values; none for anything else.
std::optional<std::vector<Definition>> pair_source_elements(ModuleGraph& graph, const Value& v);

DictEntries keyword_pairs(const ModuleGraph& graph,
                          const std::vector<std::pair<SymId, Definition>>& keywords);

} // namespace vexorin
