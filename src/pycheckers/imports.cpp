/*
 * Gives the import hooks empty bodies: they touch no state and report no message, and
 * importfrom_module_name returns an empty string whatever node it is given.
 */
#include "pycheckers/imports.h"

namespace vexorin {

void imports_enter_module(ImportsState&, CheckerCtx&, ModId, NodeId) {}
void check_import_order(ImportsState&, CheckerCtx&) {}
void imports_check_import(ImportsState&, CheckerCtx&, ModId, NodeId) {}
void imports_check_importfrom(ImportsState&, CheckerCtx&, ModId, NodeId) {}
void note_first_non_import_definition(ImportsState&, CheckerCtx&, ModId, NodeId) {}
void note_first_non_import_statement(ImportsState&, CheckerCtx&, ModId, NodeId) {}
std::string importfrom_module_name(const ModuleGraph&, ModId, NodeId) {
    return {};
}

} // namespace vexorin
