// The imports checker: import statements, their order and position, and the import
// graph.
//
// The walk calls these hooks at the node kinds they handle; their checks are not
// built yet and the hooks do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/checkerset.h"
#include "pycheckers/walker.h"

namespace vexorin {

void imports_enter_module(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n);
void check_import_order(ImportsState& state, CheckerCtx& ctx);
void imports_check_import(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n);
void imports_check_importfrom(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n);
void note_first_non_import_definition(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n);
void note_first_non_import_statement(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n);

// The absolute dotted name of the module that an ImportFrom node names.
std::string importfrom_module_name(const ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
