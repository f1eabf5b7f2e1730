// Test helpers for checker walks: a walk of one module with every gate open, and the
// short text of a record.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "pycheckers/checkerset.h"
#include "pycheckers/walker.h"

namespace vexorin::testing {

// "msgid line:column"
inline std::string record_text(const MessageRecord& r) {
    return std::string(r.msgid) + " " + std::to_string(r.line) + ":" + std::to_string(r.column);
}

// Walks the module with every gate open; `abort` is the file's abort byte.
inline void walk_every_gate(CheckerSet& checkers, ModuleGraph& graph, ModId m, bool& abort,
                            std::function<void(MessageRecord)> sink) {
    CheckerGates gates;
    gates.open.fill(1);
    CheckerCallbacks cb;
    cb.message_sink = std::move(sink);
    cb.enabled = [](std::string_view) { return true; };
    cb.enabled_at_line = [](std::string_view, std::uint32_t) { return true; };
    StringTokenMap tokens;
    walk_module(checkers, graph, m, gates, cb, abort, tokens);
}

} // namespace vexorin::testing
