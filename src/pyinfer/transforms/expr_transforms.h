// The name, attribute, subscript and placeholder chains of the transform pass:
// numpy members and `ndarray`, `type` used as a generic, subscripts of pathlib's
// path parents and of typing generics, and placeholders of dataclass fields.
// Every rule that fires wipes once; none ends its chain.
#pragma once

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// Whether the Name or Attribute is spelled as a typing member ("List",
// "typing.Dict" ...); a Subscript answers for its value; anything else is false.
bool looks_like_typing_subscript(const ModuleGraph& graph, ModId m, NodeId n);

void run_name_transforms(ModuleGraph& graph, GNode name);
void run_attribute_transforms(ModuleGraph& graph, GNode attribute);
void run_subscript_transforms(ModuleGraph& graph, GNode subscript);
void run_placeholder_transforms(ModuleGraph& graph, GNode placeholder);

} // namespace vexorin
