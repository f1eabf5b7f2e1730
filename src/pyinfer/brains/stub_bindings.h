// What the typing, enum and namedtuple tips share about the small modules they
// build from stub text: the nodes a stub binds at module level, the module a class
// climbs up to, and the names of a class scope copied out of a module.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyinfer/base/state/graph.h"

namespace vexorin {

// The nodes bound to `name` at module level of module `m`, copied out of the
// table; none when nothing binds it there.
std::optional<std::vector<GNode>> module_level_binding(ModuleGraph& graph, ModId m,
                                                       std::string_view name);

// Which binding of a stub's name a tip takes.
enum class BindingPick { First, Last };

// Builds `source` as a module named `module_name` (transforms run, finished) and
// answers the first or last node it binds to `name` at module level.
std::optional<GNode> stub_binding(ModuleGraph& graph, std::string_view source,
                                  std::string_view module_name, std::string_view name,
                                  BindingPick pick);

// The name of the module a node climbs up to through its parents (overrides
// followed, a cycle cut).
std::string root_module_name(const ModuleGraph& graph, GNode node);

// Sets `name` in the scope's table of its module to `nodes`, creating the table;
// an existing name keeps its place.
void set_scope_binding(const ModuleGraph& graph, GNode scope, SymId name, std::vector<GNode> nodes);

// A synthetic class in module "__nimbrel_synthetic" at the node's position, with
// one base slot whose value the caller binds.
struct SyntheticBasedClass {
    GNode class_node;
    GNode base;
};
SyntheticBasedClass build_one_base_class(ModuleGraph& graph, GNode at, std::string_view class_name);

// Gives the class's instances one attribute per name, each bound to a new
// placeholder that infers as Uninferable (a name given twice keeps its first place
// and its last placeholder); answers the interned names in order.
std::vector<SymId> bind_field_placeholders(ModuleGraph& graph, GNode cls,
                                           const std::vector<std::string>& names);

// Whether a text is non-empty and holds only ASCII letters, digits and "_".
bool is_ascii_word(std::string_view text);

} // namespace vexorin
