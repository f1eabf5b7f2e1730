// Import position: module-level imports after the module's first non-import
// statement (C0413).  The walker's hooks note that statement as the walk meets it.
#pragma once

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/imports/state.h"

namespace vexorin {

// ClassDef, FunctionDef, For and While.
void note_first_non_import_definition(ImportsState& state, CheckerCtx& ctx, NodeId n);
// Assign, AssignAttr, Expr, If, IfExp, Try and Comprehension.
void note_first_non_import_statement(ImportsState& state, CheckerCtx& ctx, NodeId n);
// Every target is a plain name of the form __x__ (at least two characters).
bool assign_targets_all_dunder(const Tree& tree, std::span<const NodeId> targets);
void report_wrong_import_position(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
