// Comparison chains (a < b <= c): every pair of operand values compared as Python
// compares the literal values, giving True, False or Uninferable.
#pragma once

#include <optional>
#include <string_view>

#include "pyast/operators.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/literal_forms.h"

namespace vexorin {

class ModuleGraph;

InferOutcome infer_compare_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                ValueConsumer consumer);

// `a op b` over two forms; none where Python would raise, for the identity
// operators and for the orderings not modelled (NaN, code-point strings, sets
// inside sequences).
std::optional<bool> compare_literal_forms(CmpOpKind op, const LiteralForm& a, const LiteralForm& b);

} // namespace vexorin
