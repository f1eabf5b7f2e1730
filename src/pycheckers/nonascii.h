// The non-ASCII name checker: names, imports and the file name.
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

void nonascii_check_file_name(CheckerCtx& ctx, ModId m, NodeId n);
void nonascii_check_class_names(CheckerCtx& ctx, ModId m, NodeId n);
void nonascii_check_function_names(CheckerCtx& ctx, ModId m, NodeId n);
void nonascii_check_assign_name(CheckerCtx& ctx, ModId m, NodeId n);
void nonascii_check_call_keywords(CheckerCtx& ctx, ModId m, NodeId n);
void nonascii_check_global_names(CheckerCtx& ctx, ModId m, NodeId n);
void nonascii_check_import_names(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
