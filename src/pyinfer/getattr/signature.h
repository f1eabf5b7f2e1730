// The parameter list of a function or lambda, read once from its `Arguments` node
// into engine addresses, so that binding and the checkers never go back to the
// tree.  A plain value: built afresh at every request, never cached or changed.
#pragma once

#include <optional>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// Every node lives in the module of the `Arguments` node.
// A few parameters stand inline: a signature is built afresh at every request.
using ParameterNodes = SmallVec<GNode, 6>;

struct Signature {
    ParameterNodes args; // positional-or-keyword
    ParameterNodes posonlyargs;
    ParameterNodes kwonlyargs;
    // The defaults of the last positional parameters (positional-only ones first).
    ParameterNodes defaults;
    // One per keyword-only parameter; absent: no default.
    SmallVec<std::optional<GNode>, 4> kw_defaults;
    std::optional<SymId> vararg;
    std::optional<SymId> kwarg;
    GNode arguments_node;
    // The nodes of `*args` and `**kwargs`; absent in trees from module snapshots.
    std::optional<GNode> vararg_node;
    std::optional<GNode> kwarg_node;
    // A snapshot that does not give this function's parameters: nothing binds.
    bool no_parameter_list = false;
};

// The signature of an `Arguments` node; none for any other node.
std::optional<Signature> build_signature(const ModuleGraph& graph, ModId m, NodeId n);

// The signature of a `def`, `async def` or lambda; none for any other node.
std::optional<Signature> signature_of_node(const ModuleGraph& graph, ModId m, NodeId n);

// Every parameter node in declaration order: positional-only, positional, the
// `*args` node, keyword-only, the `**kwargs` node.
SmallVec<GNode, 8> signature_parameter_nodes(const Signature& s);

// The positional parameters, positional-only ones first.
SmallVec<GNode, 8> positional_parameters(const Signature& s);

} // namespace vexorin
