/*
 * Gives the refactoring checker's hooks empty bodies: a call returns at once, reports nothing and
 * leaves the state and context it was handed unchanged. As no hook here reads what another wrote,
 * these bodies need no order of calls, and a leave hook does not depend on its enter hook. The
 * parameters are unnamed because nothing reads them, which also avoids unused-parameter warnings.
 * Callers depend on the signatures alone, so a body can change here without recompiling them.
 */
#include "pycheckers/refactoring.h"

namespace vexorin {

void refactoring_enter_function(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_leave_function(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_leave_module(RefactoringState&, CheckerCtx&) {}
void refactoring_leave_class(RefactoringState&, CheckerCtx&) {}
void refactoring_check_call(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_check_keys_and_split(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_len_call(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_boolop(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_check_if(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_check_ifexp(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_for_iteration(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_for_block(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_check_loop_or_try_block(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_check_with(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_check_assign(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_check_ternary_and_swap(RefactoringState&, CheckerCtx&, ModId, NodeId) {}
void refactoring_check_augassign_join(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_raise_stopiteration(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_yield_in_for(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_not_negation(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_not_len(CheckerCtx&, ModId, NodeId) {}
// The two std::uint8_t arguments are ignored as well, so the outcome is the same whatever values
// are passed.
void refactoring_check_compare_booleaness(CheckerCtx&, ModId, NodeId, std::uint8_t, std::uint8_t) {}
void refactoring_check_comprehension(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_comprehension_iteration(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_except_target(CheckerCtx&, ModId, NodeId) {}
void refactoring_check_fstring_candidate(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
