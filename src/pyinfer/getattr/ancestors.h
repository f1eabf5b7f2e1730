// Walks over the ancestors of a class: the classes its base expressions infer to
// and, when asked, their ancestors in turn, each reported once, depth first in the
// order of first meeting.  Unlike the resolution order, a walk never fails and
// takes every value a base infers to.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// Done when the walk ran to its end (or hit the depth bound), Stopped when a
// report answered Stop; never Raised.  The context is shared; its visited set is
// put back after each base.
InferOutcome walk_ancestors(ModuleGraph& graph, GNode cls, bool recursive, const ContextRef& ctx,
                            std::uint32_t depth, NodeCallback report);

// The walk at depth 0 under `ctx`, or a new context when it is empty.
InferOutcome walk_class_ancestors_traced(ModuleGraph& graph, GNode cls, bool recursive,
                                         const ContextRef& ctx, NodeCallback report);

// Every class the walk reports, in report order.
std::vector<GNode> collect_ancestors(ModuleGraph& graph, GNode cls, bool recursive,
                                     const ContextRef& ctx);
// The same in a list that holds the usual counts in place, for a caller that only
// goes through them.
using AncestorList = SmallVec<GNode, 16>;
AncestorList ancestor_list(ModuleGraph& graph, GNode cls, bool recursive, const ContextRef& ctx);

// Whether the class, or any class of its recursive walk, has that qualified name.
bool class_has_ancestor_named(ModuleGraph& graph, GNode cls, std::string_view qualified,
                              const ContextRef& ctx);

} // namespace vexorin
