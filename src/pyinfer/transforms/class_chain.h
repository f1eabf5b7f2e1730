// The class chain of the transform pass: the classes that library idioms shape
// (attrs classes, dataclasses, enums, named tuples, `six` metaclasses, the io file
// classes, `uuid.UUID`, the collection classes) get what inference and attribute
// lookup need later.  Several steps end the chain once they fire.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "pyinfer/base/intern.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

void run_class_transforms(ModuleGraph& graph, GNode cls);

// The stub whose method stands in for a collection class's `__class_getitem__`.
inline constexpr std::string_view kClassGetitemStub =
    "@classmethod\ndef __class_getitem__(cls, item):\n    return cls\n";

// Records the first positional argument of a decorator call as the class's
// written metaclass; anything else records nothing.
void record_written_metaclass(ModuleGraph& graph, GNode cls, GNode decorator);

// An `ImportFrom` of the module "six" exactly.
bool is_six_import_from(const ModuleGraph& graph, GNode node);

// The first node of a module-level name's entry; none when the name is absent or
// lists no node.
std::optional<GNode> first_root_binding(const ModuleGraph& graph, ModId m, SymId name);

// Sets one class local (or module local, at scope 0) to `nodes`: an existing name
// keeps its place, a new one goes last.
void set_scope_local(ModuleGraph& graph, ModId m, NodeId scope, std::string_view name,
                     std::vector<GNode> nodes);

} // namespace vexorin
