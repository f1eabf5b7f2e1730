// Exit analysis of statement lists: whether the paths through a piece of code bind
// a name or leave the enclosing block, so that a later use of the name is safe.
// The `if` rule also records, in the record being filtered, the names bound only
// under an always-false test and those that only one branch settles.
#pragma once

#include <span>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/variables/state.h"

namespace vexorin {

bool statement_settles_name(CheckerCtx& ctx, SymId name, GNode statement);
// Some direct child of the node settles the name.
bool block_settles_name(CheckerCtx& ctx, SymId name, GNode node);
bool statements_settle_name(ScopeRecord& record, CheckerCtx& ctx, SymId name, ModId m,
                            std::span<const NodeId> statements);
bool compound_statement_settles_name(ScopeRecord& record, CheckerCtx& ctx, SymId name,
                                     GNode statement);

} // namespace vexorin
