// Whether a value supports a container protocol, and whether the bases of a class
// are all known.  Every test leans to silence: where the answer cannot be known (a
// base that does not infer, a dynamic attribute hook, a comprehension) it answers
// "supported".
#pragma once

#include <cstdint>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

enum class ProtocolKind : std::uint8_t {
    Iteration = 0,
    AsyncIteration = 1,
    Mapping = 2,
    Membership = 3,
    Subscript = 4,
    ItemAssignment = 5,
    ItemDeletion = 6,
};

// Supported, or cannot be judged.  An Uninferable value is not supported.
bool value_supports_protocol(ModuleGraph& graph, CheckerCache& cache, const Value& v,
                             ProtocolKind kind);
// The protocol's members, looked up on the value.
bool protocol_methods_present(ModuleGraph& graph, const Value& v, ProtocolKind kind);
// The member's first definition is present and not assigned a constant (or a display
// of constants only).
bool has_protocol_member(ModuleGraph& graph, const Value& v, SymId name);

// `all_bases_known` of the value's class; true when it has none.
bool value_bases_known(ModuleGraph& graph, CheckerCache& cache, const Value& v);
// Every base infers to a single class, not the class itself, whose bases are all
// known in turn.  Memoised in the engine for the run; a class on a cycle of bases,
// or reaching one, is not known.
bool all_bases_known(ModuleGraph& graph, CheckerCache& cache, GNode cls);

} // namespace vexorin
