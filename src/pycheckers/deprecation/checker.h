// The deprecation checker: deprecated modules, classes, methods, arguments,
// attributes, decorators and dynamic imports.
//
// Names are compared with fixed tables byte for byte; classes and modules are read
// from the source as written, methods, arguments, attributes and decorators through
// inference.  The module, class, method and argument checks that the import and
// standard-library checkers run too live in common.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pycheckers/common/deprecations.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

void deprecated_check_import(CheckerCtx& ctx, NodeId n);
void deprecated_check_importfrom(CheckerCtx& ctx, NodeId n, std::string_view module_name);
void deprecated_check_dynamic_import(CheckerCtx& ctx, NodeId n);
void deprecated_check_attribute(CheckerCtx& ctx, NodeId n);
void deprecated_check_decorators(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
