// Node and argument queries of the refactoring checker's loop and call checks: the
// texts of name nodes, the iterable and target of a loop, a call's argument chosen
// by position or keyword (also through a `**{...}` literal), zero constants, the
// line of a name's last definition and the dictionary a loop walks over.  None emits
// or keeps state; the inferring ones go through the checker cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/transforms/class_queries.h"

namespace vexorin {

// The identifier of a (load) Name node; none otherwise.
std::optional<std::string> name_node_string(const ModuleGraph& graph, ModId m, NodeId n);
// The attribute name of a (load) Attribute node; none otherwise.
std::optional<std::string> attribute_attr_string(const ModuleGraph& graph, ModId m, NodeId n);
// The iterable and the target of a For statement or a comprehension clause; an
// async for statement has neither.
std::optional<GNode> loop_iter_node(const ModuleGraph& graph, ModId m, NodeId n);
std::optional<GNode> loop_target_node(const ModuleGraph& graph, ModId m, NodeId n);

// A Const holding the int 0 (the 64-bit form), 0.0 of either sign, or False.
bool const_equals_zero(const ModuleGraph& graph, ModId m, NodeId n);

// The line of the last definition of the name that the lookup from the node finds;
// none when it finds nothing or the last one is a ready-made value.
std::optional<std::uint32_t> last_definition_line(ModuleGraph& graph, ModId m, NodeId n,
                                                  std::string_view name);

// The source text of the dictionary a loop iterable walks: the receiver of a bound
// `keys()` call, or a name or attribute that infers to a dict.
std::optional<std::string> iterating_dict_name(ModuleGraph& graph, CheckerCache& cache, ModId m,
                                               NodeId iter);

// The argument at the position (when it is not starred), else the first keyword
// argument of that name.
std::optional<GNode> call_argument(const ModuleGraph& graph, ModId m, NodeId call,
                                   std::size_t position, std::string_view keyword);
// The value of the first item keyed by the text in a dict literal passed to the call
// as `**`.
std::optional<GNode> unpacked_dict_argument(CheckerCtx& ctx, ModId m, NodeId call,
                                            std::string_view keyword);

} // namespace vexorin
