// Syntactic tests that recognise library objects by the imports binding them,
// without inferring: a name bound by a plain import of numpy, and a call of
// `statistics.quantiles`.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The identifier of a Name node; none for any other kind.  The text lives as long
// as the engine (trees never change).
std::optional<std::string_view> name_id_text(const ModuleGraph& graph, ModId m, NodeId n);

// Whether the Name is bound, where it stands, by an `import` statement that
// imports `numpy` without an alias or under that very name (so in `import os,
// numpy` the name `os` counts too).
bool name_is_numpy_import(ModuleGraph& graph, ModId m, NodeId n);

// Whether the Call calls `statistics.quantiles` spelled so, or a bare `quantiles`
// that its frame binds and imports, by a direct `from statistics import quantiles`.
bool is_quantiles_call(ModuleGraph& graph, ModId m, NodeId n);

// Whether one of the statements (not those nested in them) is a `from statistics
// import` of `quantiles`, whatever its alias and level.
bool imports_statistics_quantiles(const ModuleGraph& graph, ModId m,
                                  std::span<const NodeId> statements);

} // namespace vexorin
