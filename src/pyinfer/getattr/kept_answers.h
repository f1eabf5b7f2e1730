// When a class's resolution order or recursive ancestor walk may be kept across
// calls and replayed instead of computed again.
//
// Both are built from inferences of base expressions.  A computation in which every
// such inference replayed a stored result (no rule ran, no tip was consulted, no
// bound value answered, no scope lookup was made) would do the same again for as
// long as the stored results stand, that is until the next cache wipe, and as long
// as no table that hands nodes to tips or bound values has changed.  Replaying it
// skips only steps that change nothing.
#pragma once

#include <cstdint>

#include "pyinfer/base/ctx.h"

namespace vexorin {

class ModuleGraph;

// Outside any inference, with no per-node trace (a replay would skip its lines),
// and with a context that takes no part in the result cache's keys.  An empty
// context qualifies.
bool class_answer_may_be_kept(const ModuleGraph& graph, const ContextRef& ctx);

// The write count of the tables that decide whether a tip or a bound value answers
// for a node; a kept answer stands while it has not moved.
std::uint64_t tip_table_writes(const ModuleGraph& graph);

// The counters that move whenever an inference does more than replay a stored
// result, taken before a computation; `held` tells, after it, that none moved.
class StoredResultsOnly {
  public:
    explicit StoredResultsOnly(const ModuleGraph& graph);
    bool held(const ModuleGraph& graph) const;

  private:
    std::uint64_t runs_, tips_, lookups_, metas_;
};

} // namespace vexorin
