// The refactoring checker: suggestions over statements, expressions, comprehensions
// and returns.
//
// The walk calls these hooks at the node kinds they handle.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/refactoring/state.h"

namespace vexorin {

// The name of a FunctionDef or AsyncFunctionDef node; empty for other nodes.  The
// Return lists of functions are kept under it.
std::string function_def_name(const ModuleGraph& graph, ModId m, NodeId n);

void refactoring_enter_function(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_leave_function(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_leave_module(RefactoringState& state, CheckerCtx& ctx);
// As the walk of a file's module starts: the elif positions the parse phase found
// in the file, (line, column), in place of any earlier file's.
void refactoring_start_module(RefactoringState& state,
                              std::span<const std::pair<std::uint32_t, std::uint32_t>> elifs);
// Once the walk has ended, stopped or not: a stopped walk never reaches the
// leave-Module hook that empties this state.
void refactoring_end_module(RefactoringState& state);
void refactoring_leave_class(RefactoringState& state, CheckerCtx& ctx);
void refactoring_check_call(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_check_keys_and_split(CheckerCtx& ctx, NodeId n);
void refactoring_check_len_call(CheckerCtx& ctx, NodeId n);
void refactoring_check_boolop(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_check_if(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_check_ifexp(CheckerCtx& ctx, NodeId n);
void refactoring_check_for_iteration(CheckerCtx& ctx, NodeId n);
void refactoring_check_for_block(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_check_loop_or_try_block(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_check_with(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_check_assign(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_check_ternary_and_swap(RefactoringState& state, CheckerCtx& ctx, NodeId n);
void refactoring_check_augassign_join(CheckerCtx& ctx, NodeId n);
void refactoring_check_raise_stopiteration(CheckerCtx& ctx, NodeId n);
void refactoring_check_yield_in_for(CheckerCtx& ctx, NodeId n);
void refactoring_check_not_negation(CheckerCtx& ctx, NodeId n);
void refactoring_check_not_len(CheckerCtx& ctx, NodeId n);
void refactoring_check_compare_booleaness(CheckerCtx& ctx, NodeId n,
                                          std::uint8_t gate_not_comparison,
                                          std::uint8_t gate_comparison_to_zero);
void refactoring_check_comprehension(CheckerCtx& ctx, NodeId n);
void refactoring_check_comprehension_iteration(CheckerCtx& ctx, NodeId n);
void refactoring_check_except_target(CheckerCtx& ctx, NodeId n);
void refactoring_check_fstring_candidate(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
