// The basic error checker: statements and expressions judged by where they stand in
// the tree (outside a function, outside a loop, in a finally block, starred
// expressions, doubled signs, unbound nonlocal names), function definitions and
// redefinitions, and calls.  The subtree collectors and the single-dispatch test it
// shares with other checkers live in common.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "pycheckers/basic/state.h"
#include "pycheckers/common/singledispatch.h"
#include "pycheckers/common/subtree_nodes.h"
#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// E0105 for a Yield or YieldFrom outside a function or lambda.
void check_yield_outside_function(CheckerCtx& ctx, NodeId n);
// E0104 for a Return outside a function.
void check_return_outside_function(CheckerCtx& ctx, NodeId n);
// E0103, W0136 and W0137 for a Break or Continue; `keyword` is "break" or "continue".
void check_not_in_loop(CheckerCtx& ctx, NodeId n, std::string_view keyword);
// E0112 and E0113 for an Assign, judged by its first target only.
void check_starred_assignment(CheckerCtx& ctx, NodeId n);
// E0114 for a Starred node in an assignment's value.
void check_starred_outside_assignment(CheckerCtx& ctx, NodeId n);
// E0107 for "--x" and "++x".
void check_nonexistent_operator(CheckerCtx& ctx, NodeId n);
// E0117 for each name of a Nonlocal that no enclosing function or class binds.
void check_nonlocal_binding(CheckerCtx& ctx, NodeId n);
// Pushes the Try onto the stack and reports W0134 for each return in its finally block.
void check_return_in_finally(TryStack& stack, CheckerCtx& ctx, NodeId n);
// Pops the Try the walk leaves.
void leave_try(TryStack& stack);
// Empties the stack as a module's walk starts: a walk of an earlier module that
// stopped skipped its leave steps, so its entries may still be here.
void basic_start_module(TryStack& stack);

// Whether a List or Tuple target holds more than one starred element; a nested tuple
// decides alone.
bool has_multiple_starred(const Tree& tree, NodeId n);

// Function definition errors (E0100, E0101, E0108, E0115, E0118) and redefinitions
// (E0102); `kind_word` is "function", "method" or "class".
void check_function_definition(CheckerCtx& ctx, NodeId n);
void check_function_redefined(CheckerCtx& ctx, std::string_view kind_word, NodeId n);

// Call errors: W0101 after a call that never returns, E0119, W0122, W0123, E0111.
void check_basic_call(CheckerCtx& ctx, NodeId n);
// E0111 for reversed() of a value that is no sequence.
void check_bad_reversed_sequence(CheckerCtx& ctx, ModId m, NodeId n);
// Longer than "builtins." and starting with it.
bool has_builtins_prefix(std::string_view text);
// E0110 for instantiating an abstract class.
void check_abstract_instantiation(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
