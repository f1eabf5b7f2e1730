// Class slots: the attribute names the instances of a class may carry when the
// class and all its ancestors declare `__slots__`.  Answers are kept per class for
// the engine's life.
#pragma once

#include <string>
#include <vector>

#include "pyast/tree.h"
#include "pyinfer/base/slots.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

ClassSlots class_slots(ModuleGraph& graph, GNode cls);

// What one class's `__slots__` gave: names in the order found, whether a
// non-empty name was found, whether an empty container was met.
struct SlotCollector {
    std::vector<std::string> names;
    bool found = false;
    bool empty = false;
};

// The consumer of `__slots__` values; answers `Stop` after an empty container.
Flow collect_slot_names(ModuleGraph& graph, SlotCollector& into, const Value& v);

// The key node of each pair of a dict display, in order.
std::vector<GNode> dict_key_items(const std::vector<nodes::DictItem>& items, ModId m);

// Whether the class is one of the synthetic `function`, `builtin_function_or_method`,
// `method` or `module` classes of the boot.
bool is_synthetic_callable_type(const ModuleGraph& graph, GNode cls);

} // namespace vexorin
