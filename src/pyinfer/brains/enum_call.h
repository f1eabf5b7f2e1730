// The functional Enum API: `Enum("Color", "red green")` creates an enumeration
// from a type name and member names.  The call infers to an instance of a
// synthetic class named after the type, based on an `EnumMeta` stub, with one
// instance attribute per member.  The argument readers here also serve the
// namedtuple tips.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/brains/call_helpers.h"

namespace vexorin {

class ModuleGraph;

std::optional<InferredValues> brain_enum_call(ModuleGraph& graph, ModId m, NodeId n,
                                              const ContextRef& ctx);

// The first value of the argument at `position`, else of the first keyword named
// `keyword` when the call has too few positional arguments; none when absent or
// Uninferable.
std::optional<Value> call_argument_value(ModuleGraph& graph, const CallNodeArguments& args,
                                         std::size_t position, std::string_view keyword,
                                         const ContextRef& ctx);

// The words of a text, cut at runs of Unicode White_Space.
std::vector<std::string> split_words(std::string_view text);

// The member names a list, tuple, set or dict literal gives; none when one of its
// elements has no name.
std::optional<std::vector<std::string>> enum_names_of_value(ModuleGraph& graph, const Value& v,
                                                            const ContextRef& ctx);

// The text of the UTF-8 str the node's first value carries.
std::optional<std::string> string_constant_of_node(ModuleGraph& graph, GNode node,
                                                   const ContextRef& ctx);

// The names without those holding a U+0020 space.
std::vector<std::string> drop_names_with_space(std::vector<std::string> names);

} // namespace vexorin
