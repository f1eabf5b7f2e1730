// Inferring an attribute of a class (asked of the class itself, or on behalf of one
// of its instances) and of an instance-like value.  The definitions a lookup finds
// are inferred and turned into what an attribute access gives: methods bind,
// properties are called, instances of descriptor classes are unknown.
#pragma once

#include <optional>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;

// `class_context` is true when the class itself is asked.  Works on a copy of `ctx`.
InferOutcome infer_class_attribute(ModuleGraph& graph, ModId m, NodeId n, SymId name,
                                   const ContextRef& ctx, bool class_context,
                                   ValueConsumer consumer);

// An instance, exception instance, constant, container, generator, union type or
// literal container node.  Sets the lookup name on `ctx` itself (or on a new one).
InferOutcome infer_instance_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                      const ContextRef& ctx, ValueConsumer consumer);

// The scope of the parent of an entry's node (a synthetic node's recorded scope);
// none for entries without a node or parent.
std::optional<GNode> entry_parent_scope(const ModuleGraph& graph, const Definition& entry);

// The index of the first entry at or after `from` that is a function definition node.
std::optional<std::size_t> next_function_entry(const ModuleGraph& graph, const Definitions& entries,
                                               std::size_t from);

// Positional-only, ordinary, `*`, keyword-only and `**` parameter nodes.
std::vector<GNode> parameter_nodes(const ModuleGraph& graph, GNode f);

Definitions node_entries_of_gnodes(const std::vector<GNode>& nodes);

bool is_assign_name_self(const ModuleGraph& graph, GNode g);

} // namespace vexorin
