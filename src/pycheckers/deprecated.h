// The deprecation checker: deprecated modules, classes, methods, arguments,
// attributes, decorators and dynamic imports.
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

// W4901 at the node when the dotted name is a deprecated standard-library module or
// lies inside one.
void report_deprecated_module(CheckerCtx& ctx, ModId m, NodeId n, std::string_view name);

void deprecated_check_import(CheckerCtx& ctx, ModId m, NodeId n);
void deprecated_check_importfrom(CheckerCtx& ctx, ModId m, NodeId n, std::string_view module_name);
void deprecated_check_dynamic_import(CheckerCtx& ctx, ModId m, NodeId n);
void deprecated_check_attribute(CheckerCtx& ctx, ModId m, NodeId n);
void deprecated_check_decorators(CheckerCtx& ctx, ModId m, NodeId n);

} // namespace vexorin
