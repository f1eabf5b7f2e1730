// The logging checker: the format strings and arguments of logging calls.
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

void logging_record_import(LoggingState& state, CheckerCtx& ctx, ModId m, NodeId n);
void logging_check_call(LoggingState& state, CheckerCtx& ctx, ModId m, NodeId n);

// Forgets every name remembered as bound to the logging module.
void clear_logging_names(LoggingState& state);

} // namespace vexorin
