/*
 * Builds the record by asking the lookup for each table entry once, storing the answer at its enum
 * value's index.
 */
#include "platform/debug_switches.h"

#include "platform/env.h"

namespace vexorin {

DebugSwitches::DebugSwitches(Lookup lookup) {
    for (const DebugSwitchInfo& info : DEBUG_SWITCHES)
        values_[static_cast<std::size_t>(info.id)] = lookup(std::string(info.name).c_str());
}

const DebugSwitches& debug_switches() {
    static const DebugSwitches switches(utf8_env);
    return switches;
}

} // namespace vexorin
