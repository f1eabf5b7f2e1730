/*
 * Formats a node address as text, both ids printed in decimal.
 */
#include "pyinfer/core/fxhash.h"

namespace vexorin {

std::string gnode_trace_text(GNode g) {
    return "GNode { m: ModId(" + std::to_string(g.m) + "), n: NodeId(" + std::to_string(g.n) +
           ") }";
}

} // namespace vexorin
