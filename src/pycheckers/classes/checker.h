// The classes checker: class definitions, methods, slots, bases and member access.
//
// The walk calls these hooks at the node kinds they handle; their checks are not
// built yet and the hooks do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/classes/state.h"
#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

void check_class_definition(CheckerCtx& ctx, NodeId n);
void check_class_members_at_end(ClassesState& state, CheckerCtx& ctx, NodeId n);
void check_special_method_signature(CheckerCtx& ctx, NodeId n);
void check_method_definition(ClassesState& state, CheckerCtx& ctx, NodeId n);
void check_method_end(ClassesState& state, CheckerCtx& ctx, NodeId n);
// Forgets the open methods as a module's walk starts: a walk of an earlier module
// that stopped skipped their leave steps.
void classes_start_module(ClassesState& state);
void check_super_call_arguments(CheckerCtx& ctx, NodeId n);
void check_member_access(ClassesState& state, CheckerCtx& ctx, NodeId n);
void check_attribute_assignment(ClassesState& state, CheckerCtx& ctx, NodeId n);
void check_classmethod_call_assignment(ClassesState& state, CheckerCtx& ctx, NodeId n);

} // namespace vexorin
