// Resource-allocating calls not managed by a with statement: calls judged where they
// stand, and assigned calls remembered per scope until a with statement on the name
// forgets them or the scope ends.
#pragma once

#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/refactoring/state.h"

namespace vexorin {

// The call step: a resource call that is neither returned, assigned, inside the
// items of the nearest with statement nor handed to an exit stack is reported now.
void check_resource_call(CheckerCtx& ctx, RefactoringState& state, GNode call);
// The assignment step: resource calls assigned to names or attributes are kept in
// the scope's map; a name assigned again reports its older call first, unless the
// two assignments lie in exclusive branches.
void track_assigned_resources(CheckerCtx& ctx, RefactoringState& state, GNode assign);
// Forgets one entry under the name: the function map first, then class, then module.
void release_pending_name(RefactoringState& state, std::string_view name);
// Reports every call still in the map, in entry order, and empties it.
void report_pending_resources(CheckerCtx& ctx, tsl::ordered_map<std::string, GNode>& map);

} // namespace vexorin
