// Scope name lookup: the scope that supplies a name used at a node, and the
// definitions of the name that can reach that use, filtered by statement order and
// control flow.  Enclosing class bodies are skipped, the builtins module comes
// last, and defaults, bases, decorators, `__class__` and the module's own special
// names have their own rules.
//
// `cached_name_lookup` puts the engine's lookup cache in front: one hash probe per
// repeated (node, name).  The cache lives as long as the engine (no wipe clears it)
// and evicts the entry whose latest use began earliest.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/base/state/lookup_cache.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

class ModuleGraph;

// The lookup of `name` from the scope of (m, n), through the engine's cache.
LookupResultRef cached_name_lookup(ModuleGraph& graph, ModId m, NodeId n, SymId name);

// The rule of the scope's kind.
LookupResult lookup_in_scope(ModuleGraph& graph, GNode scope, GNode node, SymId name);

// The scope's own filtered definitions, else the enclosing non-class scopes, else
// the builtins.  `offset` is -1 when the lookup moved out of a function or class
// header (defaults, bases), else 0.
LookupResult lookup_locals_or_outer(ModuleGraph& graph, GNode scope, GNode node, SymId name,
                                    std::int32_t offset);

// The candidates of a scope that reach a use, in order: a few, nearly always.
using ReachingDefinitions = SmallVec<GNode, 4>;

// The candidates of `scope` that reach `node`, in order.
ReachingDefinitions filter_definitions(const ModuleGraph& graph, GNode node,
                                       std::span<const GNode> candidates, GNode scope,
                                       std::int32_t offset);

// `filter_definitions` of the scope's candidates, through their index: the same
// answer, with no walk over the candidates that cannot change it.
ReachingDefinitions filter_indexed_definitions(const ModuleGraph& graph, GNode node,
                                               const DefinitionIndex& index, GNode scope,
                                               std::int32_t offset);

// The builtins module's top-level definitions of the name, unfiltered.
LookupResult builtins_lookup(ModuleGraph& graph, SymId name);

// The nearest proper ancestor that is an `If`.
std::optional<GNode> enclosing_if(const ModuleGraph& graph, GNode node);

// Enters an empty result for a new synthetic node into the cache (the target of
// an `except*` handler): one new module and one cache entry per call.
void synthetic_scope_lookup(ModuleGraph& graph, SymId name);

// The scope's recorded definitions of the name (empty when it has none).
std::vector<GNode> scope_definitions(const ModuleGraph& graph, GNode scope, SymId name);

// Hands `read` the same definitions in place, with no copy, while the scope table
// is borrowed: `read` must not infer, import, build or change a scope table.
void read_scope_definitions(const ModuleGraph& graph, GNode scope, SymId name,
                            FunctionRef<void(std::span<const GNode>)> read);

} // namespace vexorin
