// The tips for named tuples: calls of collections.namedtuple and of the
// functional typing.NamedTuple, class statements based on NamedTuple, and the
// NamedTuple definition of module typing itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/tree.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// The call a NamedTuple class statement stands for, filled with the repr of the
// class name and of its field names joined by ",".
inline constexpr std::string_view NAMEDTUPLE_CALL_TEMPLATE =
    "\nfrom collections import namedtuple\nnamedtuple({}, {})\n";

std::optional<InferredValues> brain_namedtuple_call(ModuleGraph& graph, GNode node,
                                                    const ContextRef& ctx);
std::optional<InferredValues> brain_typing_namedtuple_call(ModuleGraph& graph, GNode node,
                                                           const ContextRef& ctx);
std::optional<InferredValues> brain_typing_namedtuple_function(ModuleGraph& graph,
                                                               const ContextRef& ctx);
std::optional<InferredValues> brain_namedtuple_class(ModuleGraph& graph, GNode node,
                                                     const ContextRef& ctx);

// The names of the body's annotated plain-name assignments, in order.
std::vector<std::string> annotated_field_names(const Tree& tree, std::span<const NodeId> body);

} // namespace vexorin
