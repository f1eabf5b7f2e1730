/*
 * Gives each hook of the walk an empty body, so a call with a module and node returns at once and
 * reports nothing.
 */
#include "pycheckers/nonascii.h"

namespace vexorin {

void nonascii_check_file_name(CheckerCtx&, ModId, NodeId) {}
void nonascii_check_class_names(CheckerCtx&, ModId, NodeId) {}
void nonascii_check_function_names(CheckerCtx&, ModId, NodeId) {}
void nonascii_check_assign_name(CheckerCtx&, ModId, NodeId) {}
void nonascii_check_call_keywords(CheckerCtx&, ModId, NodeId) {}
void nonascii_check_global_names(CheckerCtx&, ModId, NodeId) {}
void nonascii_check_import_names(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
