// The type checker: member access, calls and their arguments, and the other checks
// that ask the inference engine about types.
//
// The walk calls these hooks at the node kinds they handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

void check_call_star_arguments(CheckerCtx& ctx, NodeId n);
void check_call(CheckerCtx& ctx, NodeId n);
void check_comprehension_iterables(CheckerCtx& ctx, NodeId n);
void check_for_iterable(CheckerCtx& ctx, NodeId n);
void check_dict_iteration_unpacking(CheckerCtx& ctx, NodeId n);
void check_async_for_iterable(CheckerCtx& ctx, NodeId n);
void check_yield_from_iterable(CheckerCtx& ctx, NodeId n);
void check_dict_keys_hashable(CheckerCtx& ctx, NodeId n);
void check_set_members_hashable(CheckerCtx& ctx, NodeId n);
void check_with_items(CheckerCtx& ctx, NodeId n);
void check_await_outside_async(CheckerCtx& ctx, NodeId n);
void check_assign_from_call(CheckerCtx& ctx, NodeId n);
void check_membership_test(CheckerCtx& ctx, NodeId n);
void check_unary_operand(CheckerCtx& ctx, NodeId n);
void check_metaclass(CheckerCtx& ctx, NodeId n);
void check_attribute_member(CheckerCtx& ctx, NodeId n);
void check_subscript(CheckerCtx& ctx, NodeId n);
void check_keyword_before_vararg(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
