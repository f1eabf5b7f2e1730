// The call hook's suggestions: next() in a generator, comprehensions instead of set()
// and dict() over a list comprehension, sys.exit, argument-free super(), generators
// instead of list comprehension arguments, and [] and {} literals; the hook runs them
// in a fixed order around the resource-allocation check.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/refactoring/state.h"

namespace vexorin {

// Every step of the call hook on the node, each at most one message, in order.
void check_call_steps(RefactoringState& state, CheckerCtx& ctx, GNode call);

// The single value of the node is an instance of itertools.count or cycle.
bool is_infinite_iterator_instance(ModuleGraph& graph, CheckerCache& cache, GNode node);
// Body first, body second, orelse first, orelse second of an if expression whose
// arms are both two-element lists or tuples.
std::optional<std::array<GNode, 4>> ifexp_pair_elements(const ModuleGraph& graph, GNode node);
// The scope's locals name `exit` and its first binding is an import.
bool scope_imports_exit(const ModuleGraph& graph, GNode scope);
// The dict literal offered for a dict() call with keyword arguments only.
std::string dict_literal_suggestion(const ModuleGraph& graph, GNode call);

} // namespace vexorin
