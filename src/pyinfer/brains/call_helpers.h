// What the library-idiom rules share about a call site and its surroundings: the
// argument nodes of a `Call` as written, those arguments inferred as a call site,
// the frame that encloses a node, two node tests, a copy of a value list, and a
// Python stub text turned into a node whose value a rule can answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/getattr/callargs.h"

namespace vexorin {

class ModuleGraph;
struct GraphModule;

// One keyword of a call as written: a `**` mapping has `has_name` 0 (and name 0).
struct KeywordArgNode {
    std::uint32_t has_name = 0;
    SymId name = 0;
    ModId module = 0;
    NodeId value = 0;
    friend bool operator==(const KeywordArgNode&, const KeywordArgNode&) = default;
};

struct CallNodeArguments {
    std::vector<GNode> positional; // a starred argument is its `Starred` node
    std::vector<KeywordArgNode> keywords;
};

// The arguments of `Call` node (m, n) in source order; both lists are empty for
// any other node.
CallNodeArguments call_node_arguments(const ModuleGraph& graph, ModId m, NodeId n);

// The arguments of `Call` node (m, n) inferred as one call site without a callee.
// Every use takes a new call id, so two uses never share cached results.
CallArguments inferred_call_arguments(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx);

// The node itself when it is a frame, else the nearest frame above it (parent
// overrides followed, a cycle cut), else the last node the climb reached.
GNode frame_of_node(const ModuleGraph& graph, ModId m, NodeId n);

bool node_is_module(const ModuleGraph& graph, ModId m, NodeId n);

// A `Const` node holding `True` or an int above 0 that fits 64 bits.
bool const_node_is_positive(const GraphModule& module, NodeId n);

ValueList clone_values(const ValueList& values);

// Builds `source` as a new module (a new one on every call, kept for the engine's
// life) and answers its last statement, the expression of an expression statement;
// none when the text does not build or has no statement.
std::optional<GNode> stub_source_value(ModuleGraph& graph, std::string_view source);

} // namespace vexorin
