/*
 * Provides the logging hooks of the module walk; only the clearing changes any state.
 */
#include "pycheckers/logging_ck.h"

namespace vexorin {

void logging_record_import(LoggingState&, CheckerCtx&, ModId, NodeId) {}
void logging_check_call(LoggingState&, CheckerCtx&, ModId, NodeId) {}
void clear_logging_names(LoggingState& state) {
    state.clear();
}

} // namespace vexorin
