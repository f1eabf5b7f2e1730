// What a checker hook is handed: the checker context, through which it asks the
// engine and reports, the records it reports with, the emitters, and the reads of
// the engine's modules that place a message.  Every checker family includes this
// header; it knows no family and not the walk that calls the hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pyast/tree.h"
#include "pycheckers/context/checker_cache.h"
#include "pycheckers/context/string_tokens.h"
#include "pycheckers/messages/msgtext.h"

namespace vexorin {

class ModuleGraph;

// ---- Messages -----------------------------------------------------------------------

// What a checker hands to the message sink.
struct MessageRecord {
    std::string text;            // formatted from the definition's template
    std::optional<ModId> module; // none: the module being walked
    MsgIndex msg = 0;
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
    std::function<bool(MsgIndex msg, std::uint32_t line)> enabled_at_line;
    std::function<bool(MsgIndex msg)> enabled;
    std::function<void(MsgIndex msg, std::uint32_t line)> note_ignored;
};

// ---- Navigation ---------------------------------------------------------------------

// The walked trees are the engine's modules.  A node record or tree is read for one
// query and never kept across a call that may infer, import or build a module:
// those can add modules and nodes.

// The tree of a registered module (the module table keeps it alive).
const Tree& module_tree(const ModuleGraph& graph, ModId m);
// Whether the scope's locals bind the name (the engine's scope tables, by SymId).
bool scope_binds(ModuleGraph& graph, GNode scope, std::string_view name);
// Whether the module imports annotations from __future__.
bool module_has_future_annotations(const ModuleGraph& graph, ModId m);

// ---- Checker context and emitters ---------------------------------------------------

struct CheckerCtx {
    ModuleGraph& graph;
    CheckerCache& cache;
    CheckerCallbacks& callbacks;
    bool& abort_flag;
    const StringTokenMap& string_tokens;
    ModId module_id;
    std::uint8_t not_errors_only; // the NotErrorsOnly gate
    bool future_annotations;      // the walked module imports annotations from __future__
};

// True while the file's abort byte or the engine's stop byte is set: every emitter
// drops its text.
bool emission_stopped(const CheckerCtx& ctx);

// Where a message about a node is reported.
enum class Where : std::uint8_t {
    Stored,   // the node's own line and stored column, a negative one included
    Own,      // the node's own line and column, a negative column reported as 0
    Reported, // a position override of the node's module first, else as Own
};

// The one emitter: the message's template from the table filled with the arguments,
// handed to the sink unless emission is stopped.  At a node of the walked module, at
// a position of it, or at a position in the module that owns the node's root (parent
// overrides followed; without a position, the node's reported one).
void report(CheckerCtx& ctx, MsgIndex msg, GNode node, Where where, const MessageArgs& args = {});
void report(CheckerCtx& ctx, MsgIndex msg, std::uint32_t line, std::int64_t column,
            const MessageArgs& args = {});
void report_in_node_module(CheckerCtx& ctx, MsgIndex msg, GNode node, std::uint32_t line,
                           std::int64_t column, const MessageArgs& args = {});
void report_in_node_module(CheckerCtx& ctx, MsgIndex msg, GNode node, const MessageArgs& args = {});

// Labelled with the file item's name as the run was given it ("pkg.__init__"), where
// other messages show the module's own name; at a position of the walked module, with
// the message's own template or a named one shown in its place.
void report_as_file_item(CheckerCtx& ctx, MsgIndex msg, std::uint32_t line, std::int64_t column,
                         const MessageArgs& args = {}, std::optional<MsgText> text = {});

// The module reached from the node by climbing its parents to the top.
ModId owning_module(const ModuleGraph& graph, ModId m, NodeId n);

// The reported position of a node: a position override of its module first, else its
// own line and column (a negative column reported as 0).
std::uint32_t message_line(const ModuleGraph& graph, ModId m, NodeId n);
std::uint32_t message_column(const ModuleGraph& graph, ModId m, NodeId n);
// The node's stored column.
std::int32_t node_col_offset(const ModuleGraph& graph, ModId m, NodeId n);
// Whether the first node starts before the second (line, then column).
bool node_precedes(const ModuleGraph& graph, GNode a, GNode b);

} // namespace vexorin
