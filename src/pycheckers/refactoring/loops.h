// The loop checks of the refactoring checker: indexing through range(len(...)) where
// enumerate would do, looking a dict up by the key it is iterated by, iterating a set
// display, and fetching by index an element that an enumerate or items() loop
// already hands over.
#pragma once

#include <string_view>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// Whether the node stands for the builtins function or class of that name (a
// definition of the name in the checked file defeats it; instances never count).
bool is_builtin_named(ModuleGraph& graph, CheckerCache& cache, ModId m, NodeId n,
                      std::string_view name);
// A Set display holding a starred element, itself or in a nested Set display.
bool set_has_starred_element(const ModuleGraph& graph, ModId m, NodeId n);

// C0200 for a For statement.
void check_consider_using_enumerate(CheckerCtx& ctx, ModId m, NodeId n);
// C0206 for a For statement.
void check_for_dict_items(CheckerCtx& ctx, ModId m, NodeId n);
// C0208 for a For statement or a comprehension clause that iterates a set display.
void check_set_literal_iteration(CheckerCtx& ctx, ModId m, NodeId n);

// R1733 and R1736 for a For statement (its body) or a comprehension clause (the
// whole comprehension).
void check_unnecessary_dict_index_lookup(CheckerCtx& ctx, ModId m, NodeId n, bool is_for_statement);
void check_unnecessary_list_index_lookup(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
