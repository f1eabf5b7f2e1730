// `template % args` when the template is a str constant: the right operand read
// as one constant, a tuple of constants or a mapping of constants, then formatted.
#pragma once

#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// Exactly one value: the formatted str constant, or Uninferable wherever the
// operand or the template is outside what is evaluated.
ValueList percent_format_constant(ModuleGraph& graph, std::string_view tmpl, const Value& args,
                                  const ContextRef& ctx);

} // namespace vexorin
