// The call chain of the transform pass: calls of library functions whose results
// the inference tips supply.  Every rule that fires wipes once and none ends the
// chain, so one call can wipe several times; the `format` and dataclass `field()`
// rules also record the call for their tips.
#pragma once

#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The call's positional arguments in source order; empty for any other kind.
std::vector<GNode> call_positional_args(const ModuleGraph& graph, ModId m, NodeId n);

// Whether the node is an assignment of one target, a name "Pattern" or "Match".
bool is_re_pattern_assignment(const ModuleGraph& graph, ModId m, NodeId n);

void run_call_transforms(ModuleGraph& graph, GNode call);

} // namespace vexorin
