// The run's checker gates: one byte per hook group, open when a message of the group
// can be produced at all, so a closed group's hooks are never run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "pycheckers/context/gateids.h" // generated: Gate, GATE_TABLE
#include "pycheckers/messages/msgids.h"

namespace vexorin {

// One byte per gate (Gate, generated with the messages): 1 when the gate is open.
struct CheckerGates {
    std::array<std::uint8_t, kGateCount> open{};
    bool is_open(Gate gate) const { return open[static_cast<std::size_t>(gate)] != 0; }
};

// The run's gates from the run-level enabled state of each message.  `is_enabled` is
// asked only for ids of the gate table, and not for those of gates that an
// errors-only run keeps closed.
CheckerGates compute_checker_gates(const std::function<bool(MsgIndex msg)>& is_enabled,
                                   bool not_errors_only);

} // namespace vexorin
