// The logging checker: the format strings and arguments of logging calls.
//
// The walk clears the state at each module, records the names an `import logging`
// binds, and hands every call over: a call of a log method of the logging module
// or of a logger class is checked for how its format string is built and for the
// number of arguments the format asks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/logging/state.h"

namespace vexorin {

void logging_record_import(LoggingState& state, CheckerCtx& ctx, NodeId n);
void logging_check_call(LoggingState& state, CheckerCtx& ctx, NodeId n);

// "lazy %", then the other styles whose messages are disabled at the node's line.
std::string logging_valid_formats_text(CheckerCtx& ctx, ModId m, NodeId n);

// A BinOp whose operands are str literals or such BinOps, to any depth.
bool is_explicit_str_concatenation(const ModuleGraph& graph, ModId m, NodeId n);

// Whether a str.format receiver is not a str known to have no format spec.
bool is_complex_format_string(ModuleGraph& graph, CheckerCache& cache, const Value& receiver);

// Forgets every name remembered as bound to the logging module.
void clear_logging_names(LoggingState& state);

} // namespace vexorin
