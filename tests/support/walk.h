// Test helpers for checker walks: a walk of one module with every gate open, and the
// short text of a record.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "pycheckers/messages/msgstore.h"
#include "pycheckers/walk/walker.h"

namespace vexorin::testing {

// "msgid line:column"
inline std::string record_text(const MessageRecord& r) {
    return std::string(message_def(r.msg).msgid) + " " + std::to_string(r.line) + ":" +
           std::to_string(r.column);
}

// Callbacks that enable every message everywhere, note nothing and know no
// syntax errors of imported modules.
inline CheckerCallbacks permissive_callbacks(std::function<void(MessageRecord)> sink) {
    CheckerCallbacks cb;
    cb.message_sink = std::move(sink);
    cb.oracle_verdict = [](std::string_view, std::string_view) {
        return std::optional<std::string>();
    };
    cb.enabled_at_line = [](MsgIndex, std::uint32_t) { return true; };
    cb.enabled = [](MsgIndex) { return true; };
    cb.note_ignored = [](MsgIndex, std::uint32_t) {};
    return cb;
}

// Walks the module with every gate open; `abort` is the file's abort byte.
inline void walk_every_gate(CheckerSet& checkers, ModuleGraph& graph, ModId m, bool& abort,
                            std::function<void(MessageRecord)> sink) {
    CheckerGates gates;
    gates.open.fill(1);
    CheckerCallbacks cb = permissive_callbacks(std::move(sink));
    StringTokenMap tokens;
    walk_module(checkers, graph, m, gates, cb, abort, tokens);
}

} // namespace vexorin::testing
