// Unary operators: constants fold as Python folds them, `not` follows the
// operand's truth, and instances and classes call their __pos__, __neg__ or
// __invert__.
#pragma once

#include "pyast/operators.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

InferOutcome infer_unaryop_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                ValueConsumer consumer);

// The consumer of the operand's values: at most one result per operand value.  A
// dunder call replaces `current`, the context the later operand values use.
struct UnaryOperatorProtocol {
    ModuleGraph& graph;
    UnaryOpKind op;
    ContextRef current;
    ValueConsumer consumer;
    Flow operator()(Value operand);
};

} // namespace vexorin
