// Member access through a method's first parameter, protected access, and the
// checks that run when the walk leaves a class.
#pragma once

#include <optional>
#include <vector>

#include "pycheckers/classes/state.h"
#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// Whether the expression is a Name naming the first parameter of the method being
// walked: the stack's top entry decides; only an empty stack asks the tree.
bool enclosing_method_first_param(const std::vector<std::optional<SymId>>& stack,
                                  ModuleGraph& graph, GNode e);

// Files the access under the nearest class at or above the node.
void record_member_access(ClassesState& state, const ModuleGraph& graph, GNode node, SymId name);

// W0212 for an access of a protected member from outside its class.
void check_protected_access(const std::vector<std::optional<SymId>>& stack, CheckerCtx& ctx,
                            GNode node, GNode e, SymId name);

// W0238: private functions, class variables and instance attributes nothing uses.
void check_unused_private_members(CheckerCtx& ctx, GNode cls);
// E0203: a member read through the first parameter before its assignment.
void check_access_before_definition(CheckerCtx& ctx, GNode cls,
                                    const tsl::ordered_map<SymId, std::vector<GNode>>& accesses);
// W0201: instance attributes assigned only outside the defining methods.
void check_attributes_defined_outside_init(CheckerCtx& ctx, GNode cls);

} // namespace vexorin
