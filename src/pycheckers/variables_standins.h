// Stand-ins for shared checker helpers that the variables checker needs before
// their own units exist.  Each keeps to the least its callers
// here rely on; callers switch to the shared helper once it stands.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pycheckers/variables_state.h"
#include "pycheckers/walker.h"
#include "pyinfer/infer/value.h"

namespace vexorin {

// The SymIds of the built-in names, interned once per checker cache.
const std::unordered_set<std::uint32_t>& standin_builtin_name_ids(CheckerCtx& ctx);
// Every value of the node under a fresh context; the flag is set when it raised.
std::pair<ValueList, bool> standin_infer_all_values(ModuleGraph& graph, GNode node);
// The node's value when inference gives exactly one kind of answer; none otherwise.
std::optional<Value> standin_infer_single_value(ModuleGraph& graph, GNode node);

bool standin_is_exception_handled(ModuleGraph& graph, GNode node, std::string_view name);
bool standin_in_parameter_defaults(const ModuleGraph& graph, GNode node,
                                   std::optional<GNode> function);
bool standin_in_try_body_and_handler(const ModuleGraph& graph, GNode a, GNode b,
                                     std::string_view name);
bool standin_is_annotation_node(const ModuleGraph& graph, GNode node);
bool standin_inside_type_params(const ModuleGraph& graph, GNode node);
bool standin_under_type_checking_test(ModuleGraph& graph, GNode node);
bool standin_is_never_returning_call(ModuleGraph& graph, GNode call);

} // namespace vexorin
