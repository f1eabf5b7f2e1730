// The per-module walk of the tree checkers: every node once, each family's hooks
// in their fixed order behind the run's open gates, with the checker set that holds
// the families' state.
#pragma once

#include "pyast/tree.h"
#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/context/gates.h"
#include "pycheckers/context/string_tokens.h"
#include "pycheckers/walk/checkerset.h"

namespace vexorin {

class ModuleGraph;

// ---- The walk -----------------------------------------------------------------------

// What one module's walk carries besides the context.
struct WalkerState {
    CheckerSet& checkers;
    CheckerGates gates;
};

// The enter and leave steps of one node, in the fixed order of its kind; kinds
// without hooks of their own get the every-node step only.
void run_enter_steps(WalkerState& state, CheckerCtx& ctx, NodeKind kind, NodeId n);
void run_leave_steps(WalkerState& state, CheckerCtx& ctx, NodeKind kind, NodeId n);
// The design counters and the multiple-statements test, once for every node.
void visit_every_node(WalkerState& state, CheckerCtx& ctx, NodeId n);

// Visits the node of the context's module and its subtree in pre-order with an explicit stack:
// enter steps, then the children (their list taken after the enter steps), then the leave steps.
// Once the file's abort byte or the engine's stop byte is set, no node is entered
// and no leave step of any open node runs; the enter steps in progress finish.
void visit_node(WalkerState& state, CheckerCtx& ctx, NodeId n);

// Walks the module's tree with the checkers whose gates are open; stops, and the
// emitters drop their messages, while `abort` or the engine's stop byte is set.
void walk_module(CheckerSet& checkers, ModuleGraph& graph, ModId mod_id, const CheckerGates& gates,
                 CheckerCallbacks& callbacks, bool& abort, const StringTokenMap& string_tokens);

} // namespace vexorin
