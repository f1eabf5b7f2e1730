// What a class assigns to `__slots__`: the inferred values, their entries, the
// slot names they declare, and whether the class's slots are usable.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// An element of a display (still to be inferred) or an element of an inferred value.
struct SlotEntry {
    std::optional<GNode> node;
    std::optional<Value> value;
};

// Every value of every `__slots__` definition of the class's own body; none when
// there is no definition or none gave a value.
std::optional<ValueList> class_slots_values(ModuleGraph& graph, GNode cls);
// The entries of one `__slots__` value; none for kinds that have none.
std::optional<std::vector<SlotEntry>> slots_entries(const ModuleGraph& graph, const Value& v);
// The slot names of the entries (UTF-8 str constants), in order, repeats kept.
std::vector<std::string> value_slot_names(ModuleGraph& graph, CheckerCache& cache,
                                          const std::vector<SlotEntry>& entries);
std::vector<std::string> class_slot_names(ModuleGraph& graph, CheckerCache& cache, GNode cls);
// Whether every `__slots__` value of the class is a non-constant iterable with entries.
bool class_has_valid_slots(ModuleGraph& graph, CheckerCache& cache, GNode cls);
// Whether the class's own body binds `__slots__`.
bool class_defines_slots(ModuleGraph& graph, GNode cls);

} // namespace vexorin
