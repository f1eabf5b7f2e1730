// The run's checker gates: which hook groups can produce a message at all.
#include "pycheckers/context/gates.h"

#include "pycheckers/messages/msgstore.h"

namespace vexorin {
namespace {

bool gate_opens(const GateDef& gate, const std::function<bool(MsgIndex msg)>& is_enabled,
                bool not_errors_only) {
    if (gate.closed_in_errors_only && !not_errors_only)
        return false;
    // A gate that lists no messages has nothing to ask about and stays open; without this test the
    // loop below would close it.
    if (gate.messages.empty())
        return true;
    for (MsgIndex i : gate.messages)
        if (is_enabled(i))
            return true;
    return false;
}

} // namespace

CheckerGates compute_checker_gates(const std::function<bool(MsgIndex msg)>& is_enabled,
                                   bool not_errors_only) {
    CheckerGates gates;
    // The table's index is the Gate's numeric value, by which is_open reads the byte, so both must
    // keep the same order.
    for (std::size_t g = 0; g < kGateCount; ++g)
        gates.open[g] = gate_opens(GATE_TABLE[g], is_enabled, not_errors_only) ? 1 : 0;
    return gates;
}

} // namespace vexorin
