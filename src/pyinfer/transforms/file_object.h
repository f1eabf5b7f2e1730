// The io file classes: the byte stream under a text wrapper and the raw file under
// a buffered stream only exist at run time.
#pragma once

#include <string_view>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// Binds `attribute` in the class's locals to an instance of the `_io` class
// `io_class`; leaves the class as it was when `_io` or that class is missing.
void transform_file_object_class(ModuleGraph& graph, ModId m, NodeId n, std::string_view attribute,
                                 std::string_view io_class);

} // namespace vexorin
