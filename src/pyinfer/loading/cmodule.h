// The C modules: the modules no source file holds, made from their snapshots.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The C module of that name from its snapshot: the embedded one, or with a
// snapshot directory only name.bin, then name.json there.  None when no usable
// snapshot exists.  Registers a new module on every call and indexes the name
// (the first module indexed under a name stays).
std::optional<ModId> load_c_module(ModuleGraph& graph, std::string_view name);

// The path without its suffix (".bin" or ".json") of the snapshot of module `name` in
// a snapshot directory; an empty directory is the current one.
std::string snapshot_file_stem(std::string_view dir, std::string_view name);

} // namespace vexorin
