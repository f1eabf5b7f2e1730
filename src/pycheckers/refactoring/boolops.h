// The and/or expression checks: isinstance calls on one object that can merge, a
// chain of equality tests that is a membership test, two range tests that chain,
// and conditions whose operands have a known truth value.  The last one reduces the
// expression by those truth values and renders what is left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/refactoring/state.h"

namespace vexorin {

// An and/or expression with the operands of known truth dropped: an operand kept
// as written, the constant a level became when every operand went, or a level that
// kept several operands.  Copies are deep.
struct ReducedExpr {
    enum class Kind : std::uint8_t { Node, Const, BoolOp };
    Kind kind = Kind::Node;
    GNode node{};                      // Node
    bool value = false;                // Const
    BoolOpKind op = BoolOpKind::And;   // BoolOp
    std::vector<ReducedExpr> operands; // BoolOp, in source order
};

// Sets `state.can_simplify_boolop` when some level lost operands.
ReducedExpr simplify_boolop(RefactoringState& state, CheckerCtx& ctx, GNode node);
std::string reduced_expr_text(const ModuleGraph& graph, const ReducedExpr& expr);
bool reduced_expr_mentions_name(const ModuleGraph& graph, const ReducedExpr& expr);

// R1701, R1714, R1716, then R1726 or R1727, on one and/or expression.
void check_boolop_suggestions(RefactoringState& state, CheckerCtx& ctx, GNode node);

} // namespace vexorin
