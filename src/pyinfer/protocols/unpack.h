// Taking values apart for assignment targets: the elements unpacking a value
// yields, the values a `for` or comprehension target receives, the values reached
// along a path of element positions (`a, (b, c) = ...`), and the values of a
// starred target (`a, *rest = ...`, `for a, *rest in ...`).
//
// Answers are definition lists: a node still to infer, or a value ready made.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;

// The element positions from an unpacking target down to a nested target,
// outermost first; empty when a target is asked about directly.
using AssignPath = std::vector<std::uint32_t>;
using AssignedValues = std::variant<Definitions, InferenceErrorKind>;

// The elements that unpacking `v` yields; none when it cannot be unpacked.
std::optional<ValueList> unpacking_elements(const ModuleGraph& graph, const Value& v);

// What a loop target at `path` receives from the loop over `iterable`; `ctx` may
// be empty.  Asynchronous loops are not followed.
AssignedValues loop_target_values(ModuleGraph& graph, GNode iterable, bool is_async,
                                  const ContextRef& ctx, std::span<const std::uint32_t> path);

// The values at `path` (not empty) inside each of `parts`, as loops unpack them.
Definitions unpack_starred(ModuleGraph& graph, const ValueList& parts,
                           std::span<const std::uint32_t> path, const ContextRef& ctx);

// Appends the values at `path` (not empty) inside `item` to `out`; Done, or the
// error that ended the walk.
InferOutcome values_along_path(ModuleGraph& graph, const Definition& item,
                               std::span<const std::uint32_t> path, const ContextRef& ctx,
                               Definitions& out);

// (index, element count) of each tuple level from `tuple` down to `starred`.
using StarredLookup = std::pair<std::uint32_t, std::uint32_t>;
void starred_lookups(const ModuleGraph& graph, GNode starred, GNode tuple,
                     std::vector<StarredLookup>& out);

// What the target under the `Starred` node `starred` receives.
AssignedValues starred_target_values(ModuleGraph& graph, GNode starred, const ContextRef& ctx);

} // namespace vexorin
