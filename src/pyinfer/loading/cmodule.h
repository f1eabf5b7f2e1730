// The C modules: the modules no source file holds, made from their snapshots.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyinfer/base/state/scope_table.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/snapshot/snapshot.h"

namespace vexorin {

class ModuleGraph;

// The C module of that name from its snapshot: the embedded one, or with a
// snapshot directory only name.bin, then name.json there.  None when no usable
// snapshot exists.  Registers a new module on every call and indexes the name
// (the first module indexed under a name stays).
std::optional<ModId> load_c_module(ModuleGraph& graph, std::string_view name);

// The scope table of module `id` from its snapshot's scopes: by node id, the
// entries of one scope merged in the order they come, a name bound more than once
// keeping its first place with all its nodes in order.  The names are interned in
// the order the entries give them.
ModuleScopes snapshot_scopes(ModuleGraph& graph, const SnapshotScopeTable& locals, ModId id);

// The path without its suffix (".bin" or ".json") of the snapshot of module `name` in
// a snapshot directory; an empty directory is the current one.
std::string snapshot_file_stem(std::string_view dir, std::string_view name);

} // namespace vexorin
