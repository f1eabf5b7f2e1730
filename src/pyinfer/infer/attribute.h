// Attribute nodes (`a.b`): the owner expression is inferred and each owner value
// is asked for the attribute, under a context narrowed by the `if` tests that guard
// the attribute chain.  And the resolution of a dotted qualified name to the node
// it names, for the object descriptions that module snapshots carry.
#pragma once

#include <optional>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// `Attribute` and `AssignAttr` nodes; any other kind raises Inference.  The outcome
// is the owner's: an owner whose lookup fails only adds no values.
InferOutcome infer_attribute_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                  ValueConsumer consumer);

// The node that `pkg.mod.Class.Inner` names: the longest importable module prefix,
// then the remaining parts through the scope tables.  A one-part name never
// resolves.  Imports tried on the way stay registered.
std::optional<GNode> resolve_qualified_name(ModuleGraph& graph, std::string_view dotted);

} // namespace vexorin
