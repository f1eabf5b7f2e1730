// The checker context's emitters and the positions they report.
#include "pycheckers/context/checker_ctx.h"

#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/loader.h"

namespace vexorin {
namespace {

// How the report labels a record: with the name of the module it is about, or with
// the file item's name unchanged.
enum class Label : std::uint8_t { Module = 0, FileItem = 1 };

// The one place a record is built.  Once emission has stopped nothing is built;
// otherwise the template is filled here, before the sink, which may still drop the
// record (a message disabled at its line).
void emit(CheckerCtx& ctx, std::optional<ModId> module, MsgIndex msg, std::uint32_t line,
          std::int64_t column, const MessageArgs& args, std::string_view templ,
          Label label = Label::Module) {
    if (emission_stopped(ctx))
        return;
    // The fields are filled in the record's order, column before line, the reverse of this
    // function's parameters. The label's numeric value is what module_label carries: 0 for Module,
    // 1 for FileItem.
    ctx.callbacks.message_sink(MessageRecord{format_message_text(templ, args), module, msg, column,
                                             line, static_cast<std::uint8_t>(label)});
}

void emit(CheckerCtx& ctx, std::optional<ModId> module, MsgIndex msg, std::uint32_t line,
          std::int64_t column, const MessageArgs& args) {
    // The usual case: the wording comes from the message's own definition and the label stays
    // Module.
    emit(ctx, module, msg, line, column, args, message_def(msg).text);
}

} // namespace

bool emission_stopped(const CheckerCtx& ctx) {
    // Read afresh for every message: abort_flag is a reference, so a stop raised halfway through a
    // file silences the messages that follow.
    return ctx.abort_flag || messages_suppressed(ctx.graph);
}

// Passes no module, so the record is taken to be about the walked module; for a node that may
// belong elsewhere use report_in_node_module. With a stored column of -1, Stored reports -1 and
// Own reports 0, while Reported gives the override's column if there is one and else 0.
void report(CheckerCtx& ctx, MsgIndex msg, GNode node, Where where, const MessageArgs& args) {
    const ModuleGraph& graph = ctx.graph;
    switch (where) {
    case Where::Stored:
        emit(ctx, std::nullopt, msg, node_lineno(graph, node),
             node_col_offset(graph, node.m, node.n), args);
        return;
    case Where::Own:
        emit(ctx, std::nullopt, msg, node_lineno(graph, node),
             std::max(node_col_offset(graph, node.m, node.n), 0), args);
        return;
    case Where::Reported:
        emit(ctx, std::nullopt, msg, message_line(graph, node.m, node.n),
             message_column(graph, node.m, node.n), args);
        return;
    }
}

void report(CheckerCtx& ctx, MsgIndex msg, std::uint32_t line, std::int64_t column,
            const MessageArgs& args) {
    // The column goes on as given, with no clamping of a negative one.
    emit(ctx, std::nullopt, msg, line, column, args);
}

void report_in_node_module(CheckerCtx& ctx, MsgIndex msg, GNode node, std::uint32_t line,
                           std::int64_t column, const MessageArgs& args) {
    // Only the module is worked out from the node; the position is the caller's and must be one in
    // the owner's file.
    emit(ctx, owning_module(ctx.graph, node.m, node.n), msg, line, column, args);
}

void report_in_node_module(CheckerCtx& ctx, MsgIndex msg, GNode node, const MessageArgs& args) {
    report_in_node_module(ctx, msg, node, message_line(ctx.graph, node.m, node.n),
                          message_column(ctx.graph, node.m, node.n), args);
}

void report_as_file_item(CheckerCtx& ctx, MsgIndex msg, std::uint32_t line, std::int64_t column,
                         const MessageArgs& args, std::optional<MsgText> text) {
    // A replacement text changes the wording only: the record still carries msg, so the message is
    // identified as before.
    emit(ctx, std::nullopt, msg, line, column, args,
         text ? message_template(*text) : message_def(msg).text, Label::FileItem);
}

ModId owning_module(const ModuleGraph& graph, ModId m, NodeId n) {
    GNode at{m, n};
    // A parent may lie in another module, so both halves of `at` move together. A node without a
    // parent gives back its own module.
    while (std::optional<GNode> up = node_parent(graph, at))
        at = *up;
    return at.m;
}

std::uint32_t message_line(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    // An override is a (line, column) pair filed under the node id, and message_column reads the
    // other half of the same entry.
    if (auto it = tree.position_overrides().find(n); it != tree.position_overrides().end())
        return it->second.first;
    return tree.position(n).lineno;
}

std::uint32_t message_column(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    if (auto it = tree.position_overrides().find(n); it != tree.position_overrides().end())
        return it->second.second;
    std::int32_t col = tree.position(n).col_offset;
    // Clamped before the cast, since -1 as an unsigned number would become 4294967295; a column of
    // 5 stays 5.
    return col < 1 ? 0u : static_cast<std::uint32_t>(col);
}

std::int32_t node_col_offset(const ModuleGraph& graph, ModId m, NodeId n) {
    return graph_position(graph, {m, n}).col_offset;
}

// A strict order: two nodes at the same position precede each other in neither direction. The
// modules are not compared, so the answer has meaning only for nodes of one file.
bool node_precedes(const ModuleGraph& graph, GNode a, GNode b) {
    const NodePosition na = graph_position(graph, a);
    const NodePosition nb = graph_position(graph, b);
    // The column counts only on equal lines: (3, 8) comes before (4, 0) but after (3, 4).
    if (na.lineno != nb.lineno)
        return na.lineno < nb.lineno;
    return na.col_offset < nb.col_offset;
}

} // namespace vexorin
