// What the engine's scope lookup cache holds: the definitions a lookup found, the
// cache keyed by (module, node, name), and the definition indexes kept per (scope,
// name).  The lookup itself is inference's (infer/lookup.h).
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/base/definition.h"
#include "pyinfer/base/stamp_lru.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

class DefinitionIndex;

// The definitions a lookup found: nearly always one, which then stands inline in
// the cached record instead of in a block of its own.
using FoundDefinitions = SmallVec<Definition, 1>;

// Never changed once built; shared between the cache and its callers.  The cache
// keeps a few hundred at most, so a result it made soon goes and its block is taken
// again from the engine's pool.
struct LookupResult {
    GNode scope;
    FoundDefinitions definitions;
    // The pool the record's block came from; null for a result made elsewhere.
    Rc<BlockPool> block_pool;

    Rc<BlockPool> take_block_pool() { return std::move(block_pool); }
};
using LookupResultRef = Rc<LookupResult>;

// (module, node, name) of a lookup.
using LookupKey = std::tuple<ModId, NodeId, SymId>;
using LookupCache = StampLru<LookupKey, LookupResultRef>;

// The engine's definition indexes (definition_index.h) by (scope, name).
using DefinitionIndexes =
    std::unordered_map<std::pair<GNode, SymId>, std::shared_ptr<const DefinitionIndex>, FxHash>;

} // namespace vexorin
