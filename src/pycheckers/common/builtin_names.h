// Questions checkers ask of definitions and calls: the builtin names, a member of a
// value found without inferring it, a definition's decorators and whether one of
// them is a given callable, typing.overload variants, and calls that never return.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/small_vec.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;

// The names of the builtins module: 157 in code-point order, then "__builtins__".
extern const std::array<std::string_view, 158> BUILTIN_NAMES;

// Whether the name is one of BUILTIN_NAMES bound to an exception class of that name
// (so not OSError's aliases EnvironmentError and IOError).
bool is_builtin_exception_name(std::string_view name);

// The SymIds of BUILTIN_NAMES, interned on first use and kept in the cache.
Rc<const std::unordered_set<SymId>> builtin_name_ids(CheckerCache& cache, ModuleGraph& graph);

// A member as a class object, a module or a value's object model and class have it;
// none when the lookup fails.
std::optional<Definitions> lookup_value_member(ModuleGraph& graph, const Value& v, SymId name);

// The decorator expressions of a def, async def or class, in source order; inline
// for the usual few, since most defs are asked for theirs.
using DecoratorNodes = SmallVec<GNode, 4>;
DecoratorNodes decorator_nodes(const ModuleGraph& graph, GNode node);
// Whether a decorator (the callee of a decorator call) infers to a class or function
// whose short or qualified name is one of `names`.
bool is_decorated_with(ModuleGraph& graph, GNode node, std::span<const std::string_view> names);
inline bool is_decorated_with(ModuleGraph& graph, GNode node,
                              std::initializer_list<std::string_view> names) {
    return is_decorated_with(graph, node, std::span(names.begin(), names.size()));
}
bool is_typing_overload(CheckerCache& cache, ModuleGraph& graph, GNode function);
bool is_never_returning_call(ModuleGraph& graph, CheckerCache& cache, GNode call);

} // namespace vexorin
