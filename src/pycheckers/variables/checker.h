// The variables checker: scopes, bindings and uses of names.
//
// The walk calls these hooks at the node kinds they handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/variables/state.h"

namespace vexorin {

void enter_module_scope(VariablesState& state, CheckerCtx& ctx, NodeId n);
void check_module_end(VariablesState& state, CheckerCtx& ctx, NodeId n);
void check_import_names(CheckerCtx& ctx, NodeId n);
void check_import_from_names(CheckerCtx& ctx, NodeId n);
void enter_class_scope(VariablesState& state, CheckerCtx& ctx, NodeId n);
void leave_class_scope(VariablesState& state, CheckerCtx& ctx, NodeId n);
void check_function_def(VariablesState& state, CheckerCtx& ctx, NodeId n);
void check_function_end(VariablesState& state, CheckerCtx& ctx, NodeId n);
void enter_lambda_scope(VariablesState& state, CheckerCtx& ctx, NodeId n);
void enter_comprehension_scope(VariablesState& state, CheckerCtx& ctx, NodeId n);
// Closes the scope of a lambda or a comprehension as the walk leaves it.
void leave_expression_scope(VariablesState& state);
void check_name_use(VariablesState& state, CheckerCtx& ctx, NodeId n);
void check_augassign_target(VariablesState& state, CheckerCtx& ctx, NodeId n);
void check_assign_unpacking(CheckerCtx& ctx, NodeId n);
void record_type_comment_names(VariablesState& state, CheckerCtx& ctx, NodeId n);
void record_type_comment_argument_names(VariablesState& state, CheckerCtx& ctx, NodeId n);
void check_for_dict_unpacking(CheckerCtx& ctx, NodeId n);
void check_potential_index_error(CheckerCtx& ctx, NodeId n);
void check_global_statement(CheckerCtx& ctx, NodeId n);
void check_except_handler_name(VariablesState& state, CheckerCtx& ctx, NodeId n);
void leave_except_handler(VariablesState& state, CheckerCtx& ctx, NodeId n);
void record_string_annotation_names(VariablesState& state, CheckerCtx& ctx, NodeId n);

} // namespace vexorin
