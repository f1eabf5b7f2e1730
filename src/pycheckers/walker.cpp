/*
 * The walk's entry point does nothing yet: it returns at once, calling no callback and neither
 * reading nor setting `abort`.
 */
#include "pycheckers/walker.h"

namespace vexorin {

void walk_module(CheckerSet& checkers, ModuleGraph* graph, ModId mod_id, const CheckerGates& gates,
                 const CheckerCallbacks& callbacks, bool& abort,
                 const StringTokenMap& string_tokens) {
    // No tree checker exists yet.
    (void)checkers, (void)graph, (void)mod_id, (void)gates, (void)callbacks, (void)abort,
        (void)string_tokens;
}

} // namespace vexorin
