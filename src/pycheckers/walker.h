// The per-module walk of the tree checkers: the run's checker gates, the records
// through which checkers hand over messages, and the walk itself.  No tree checker
// exists yet: the walk visits nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pycheckers/string_const.h"

namespace vexorin {

class ModuleGraph;
struct CheckerSet;
using ModId = std::uint32_t;

// One byte per gate group: 1 when some message of the group is enabled.
struct CheckerGates {
    static constexpr std::size_t kCount = 87;
    static constexpr std::size_t kNotErrorsOnly = 38;
    static constexpr std::size_t kDuplicateCode = 86;
    std::array<std::uint8_t, kCount> open{};
    bool is_open(std::size_t gate) const { return open[gate] != 0; }
};

// What a checker hands to the message sink.
struct MessageRecord {
    std::string text;            // formatted from the definition's template
    std::optional<ModId> module; // none: the module being walked
    std::string_view msgid;
    std::int64_t column = 0;
    std::uint32_t line = 0;
    std::uint8_t module_label = 0; // 1: label with the file item's name unchanged
};

// The callables of the checker context that the per-file check provides.
struct CheckerCallbacks {
    std::function<void(MessageRecord)> message_sink;
    // CPython's text of an imported module's syntax error, if any.
    std::function<std::optional<std::string>(std::string_view path, std::string_view modname)>
        oracle_verdict;
    std::function<bool(std::string_view msgid, std::uint32_t line)> enabled_at_line;
    std::function<bool(std::string_view msgid)> enabled;
    std::function<void(std::string_view msgid, std::uint32_t line)> note_ignored;
};

// Walks the module's tree with the checkers whose gates are open; stops, and the
// emitters drop their messages, while `abort` is set.
void walk_module(CheckerSet& checkers, ModuleGraph* graph, ModId mod_id, const CheckerGates& gates,
                 const CheckerCallbacks& callbacks, bool& abort,
                 const StringTokenMap& string_tokens);

} // namespace vexorin
