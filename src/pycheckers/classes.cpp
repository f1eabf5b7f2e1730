/*
 * Defines the class checker's entry points with empty bodies: calling one reports nothing and
 * leaves the ClassesState and the CheckerCtx passed to it unchanged, whatever module and node it
 * is given.
 */
#include "pycheckers/classes.h"

namespace vexorin {

void check_class_definition(CheckerCtx&, ModId, NodeId) {}
void check_class_members_at_end(ClassesState&, CheckerCtx&, ModId, NodeId) {}
void check_special_method_signature(CheckerCtx&, ModId, NodeId) {}
void check_method_definition(ClassesState&, CheckerCtx&, ModId, NodeId) {}
void check_method_end(ClassesState&, CheckerCtx&, ModId, NodeId) {}
void check_super_call_arguments(CheckerCtx&, ModId, NodeId) {}
void check_member_access(ClassesState&, CheckerCtx&, ModId, NodeId) {}
void check_attribute_assignment(ClassesState&, CheckerCtx&, ModId, NodeId) {}
void check_classmethod_call_assignment(ClassesState&, CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
