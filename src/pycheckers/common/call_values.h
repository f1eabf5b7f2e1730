// What checkers know of a call site and the values at it: the parts of a `Call`
// node, a keyword's name and value, the value of a keyword given through a `**`
// dict literal, whether a value is an object rather than a class, function or
// module, and whether a node is the constant `None`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/small_vec.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// Copied out of the tree; every node is of the call's module.
// A call's arguments are few: the usual counts stand in place.
struct CallNodeParts {
    SmallVec<GNode, 8> args; // a `*x` argument is its `Starred` node
    GNode func;
    SmallVec<GNode, 8> keywords; // a `**x` argument is a `Keyword` without a name
};

struct KeywordParts {
    std::optional<SymId> name; // none for a `**` argument and for other node kinds
    GNode value;               // the node itself for a node that is no `Keyword`
};

std::optional<CallNodeParts> call_node_parts(const ModuleGraph& graph, GNode call);
KeywordParts keyword_parts(const ModuleGraph& graph, GNode node);

// The value of the first item keyed by that str in a `**` argument that infers to a
// dict literal.
std::optional<GNode> keyword_from_unpacked_dict(CheckerCtx& ctx, std::span<const GNode> keywords,
                                                std::string_view name);

// The two questions value_is_instance answers.  Their kind sets differ, and each
// reader's output depends on its set.
enum class InstanceTest : std::uint8_t {
    // An object rather than a class, function, method or module: constants, containers,
    // instances and dict views, and nodes of literal displays.
    Object,
    // A value the protocol checks look members up on: the same, less the dict views
    // (those checks read a view as a dict), plus generators, union types and Slice nodes.
    ProtocolSubject,
};

// Whether the value is an instance in the test's sense.  Infers nothing.
bool value_is_instance(const ModuleGraph& graph, const Value& v,
                       InstanceTest test = InstanceTest::Object);
bool node_is_none_constant(const ModuleGraph& graph, GNode node);

} // namespace vexorin
