// Expression nodes written back as compact one-line Python source, for the message
// texts that quote the user's code.  Only the tree is read: nothing is inferred and
// nothing fails.  Operands are parenthesised by precedence where an operator meets its
// operands; every other child is written as it is.
#pragma once

#include <string>
#include <string_view>

#include "pyast/const_value.h"
#include "pyast/operators.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

std::string node_source_text(const ModuleGraph& graph, GNode node);

// Python's repr of the constant, except that Ellipsis is written "Ellipsis".
std::string const_source_text(const ConstValue& value);

// The child's text, parenthesised when its precedence is lower than the parent's, or
// equal and on the side that the parent's associativity does not group.
std::string operand_source_text(const ModuleGraph& graph, GNode parent, GNode child, bool left);

// 0 (lambda) to 15 (atoms and every node without an operator).
int node_precedence(const ModuleGraph& graph, GNode node);
// The precedence of an `and` or `or` written with that operator.
int boolop_precedence(BoolOpKind op);

} // namespace vexorin
