#include "pycheckers/typecheck.h"

namespace vexorin {

void check_call_star_arguments(CheckerCtx&, ModId, NodeId) {}
void check_comprehension_iterables(CheckerCtx&, ModId, NodeId) {}
void check_for_iterable(CheckerCtx&, ModId, NodeId) {}
void check_dict_iteration_unpacking(CheckerCtx&, ModId, NodeId) {}
void check_async_for_iterable(CheckerCtx&, ModId, NodeId) {}
void check_yield_from_iterable(CheckerCtx&, ModId, NodeId) {}
void check_dict_keys_hashable(CheckerCtx&, ModId, NodeId) {}
void check_set_members_hashable(CheckerCtx&, ModId, NodeId) {}
void check_with_items(CheckerCtx&, ModId, NodeId) {}
void check_await_outside_async(CheckerCtx&, ModId, NodeId) {}
void check_membership_test(CheckerCtx&, ModId, NodeId) {}
void check_unary_operand(CheckerCtx&, ModId, NodeId) {}
void check_metaclass(CheckerCtx&, ModId, NodeId) {}
void check_attribute_member(TypecheckState&, CheckerCtx&, ModId, NodeId) {}
void check_subscript(CheckerCtx&, ModId, NodeId) {}
void check_keyword_before_vararg(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
