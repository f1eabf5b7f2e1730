// Name-use resolution: each use of a name (a Name, a DelName, the target of an
// augmented assignment) is judged against the scope records from the innermost
// outward; the record that settles it has the reaching definitions marked used,
// and the use may be reported as read before assignment or as undefined.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/variables/state.h"

namespace vexorin {

enum class ResolveAction : std::uint8_t { GoOn = 0, Settled = 1 };
using ResolveResult = std::pair<ResolveAction, std::optional<std::vector<GNode>>>;

// The use, whose name is `name`, judged against the scope record at `index`.
ResolveResult resolve_name_in_scope(VariablesState& state, CheckerCtx& ctx, GNode use, SymId name,
                                    GNode use_stmt, GNode frame, std::size_t index,
                                    ScopeKind base_kind);

// The node lies in the function's decorators, parameter list or return annotation.
bool in_function_header(const ModuleGraph& graph, GNode node, GNode function);
bool declares_type_param_name(const ModuleGraph& graph, GNode scope, SymId name);
bool is_type_param_node(const ModuleGraph& graph, GNode scope, GNode node);
std::unordered_set<SymId> collect_global_names(const ModuleGraph& graph, GNode scope);
bool is_annotation_only_binding(VariablesState& state, const ModuleGraph& graph, GNode use,
                                GNode def_stmt);
ResolveResult first_level_self_reference(bool future_annotations, const ModuleGraph& graph,
                                         GNode use, GNode class_stmt,
                                         const std::vector<GNode>& found);

} // namespace vexorin
