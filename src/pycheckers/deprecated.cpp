#include "pycheckers/deprecated.h"

namespace vexorin {

void deprecated_check_import(CheckerCtx&, ModId, NodeId) {}
void deprecated_check_importfrom(CheckerCtx&, ModId, NodeId, std::string_view) {}
void deprecated_check_dynamic_import(CheckerCtx&, ModId, NodeId) {}
void deprecated_check_attribute(CheckerCtx&, ModId, NodeId) {}
void deprecated_check_decorators(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
