// What iterating an inferred value yields, without inferring anything: literal
// elements as tree nodes, inferred elements as values, dict views by their pairs.
// The item tuples of a dict-items view are built once per view and handed out
// again, the same records, on every later call.
#pragma once

#include <vector>

#include "pyinfer/base/value.h"
#include "pyinfer/protocols/literal_index.h"

namespace vexorin {

class ModuleGraph;

// Empty for a value that is not iterable in one of the known forms.
std::vector<ValueOrNode> iterable_elements(ModuleGraph& graph, const Value& v);

} // namespace vexorin
