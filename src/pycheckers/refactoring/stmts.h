// The statement and expression checks of the refactoring checker that keep no state
// of their own: if statements that reduce to bool(), dict.get, min or max; constant
// bool arms of an if expression; StopIteration raised in a generator; yielding each
// element of a loop; strings built by concatenation in a loop; arguments redefined
// by a local binding; swaps through a temporary and and-or ternaries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/refactoring/state.h"

namespace vexorin {

// The text of a constant as str() spells it; a str held as code points drops the
// values that are no Unicode scalar values.
std::string const_plain_text(const ConstValue& value);
// A Name's identifier, a Const's plain text, else the node's source text.
std::string simple_node_text(const ModuleGraph& graph, GNode node);
bool same_name_or_constant(const ModuleGraph& graph, GNode a, GNode b);
std::string inverse_comparator(std::string_view op);
// 1 for a True constant, 0 for a False one, 2 for anything else.
int const_bool_value(const ModuleGraph& graph, GNode node);
// The identifiers of an Assign's AssignName targets, in target order.
std::vector<std::string> assign_target_names(const ModuleGraph& graph, GNode assign);

// R1703 for an If that is no elif.
void check_simplifiable_if(CheckerCtx& ctx, ModId m, NodeId n);
// R1715.
void check_consider_using_get(CheckerCtx& ctx, ModId m, NodeId n);
// R1730 and R1731 for an If that is no elif.
void check_min_max_if(CheckerCtx& ctx, ModId m, NodeId n);

void check_simplifiable_ifexp(CheckerCtx& ctx, ModId m, NodeId n);
void check_raise_stopiteration(CheckerCtx& ctx, ModId m, NodeId n);
void check_yield_in_for(CheckerCtx& ctx, ModId m, NodeId n);
void check_consider_using_join(CheckerCtx& ctx, ModId m, NodeId n);
// R1704 when the AssignName rebinds a parameter of its function.
void check_redefined_argument_from_local(CheckerCtx& ctx, ModId m, NodeId n);
// R1712 for three statements that swap two names, then R1706/R1709.
void check_swap_and_ternary(RefactoringState& state, CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
