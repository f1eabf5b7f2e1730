// The checker context's emitters and the positions they report.
#include "pycheckers/context/checker_ctx.h"

#include "pycheckers/messages/msgstore.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/treeutil.h"

namespace vexorin {
namespace {

void emit(CheckerCtx& ctx, std::optional<ModId> module, MsgIndex msg, std::uint32_t line,
          std::int64_t column, const MessageArgs& args) {
    if (emission_stopped(ctx))
        return;
    ctx.callbacks.message_sink(
        MessageRecord{message_text(msg, args), module, msg, column, line, 0});
}

} // namespace

bool emission_stopped(const CheckerCtx& ctx) {
    return ctx.abort_flag || ctx.graph.loading.suppress_messages;
}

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
    emit(ctx, std::nullopt, msg, line, column, args);
}

void report_in_node_module(CheckerCtx& ctx, MsgIndex msg, GNode node, std::uint32_t line,
                           std::int64_t column, const MessageArgs& args) {
    emit(ctx, owning_module(ctx.graph, node.m, node.n), msg, line, column, args);
}

void report_in_node_module(CheckerCtx& ctx, MsgIndex msg, GNode node, const MessageArgs& args) {
    report_in_node_module(ctx, msg, node, message_line(ctx.graph, node.m, node.n),
                          message_column(ctx.graph, node.m, node.n), args);
}

void add_message(CheckerCtx& ctx, MsgIndex msg, std::uint32_t line, std::int64_t column,
                 std::string text) {
    if (emission_stopped(ctx))
        return;
    ctx.callbacks.message_sink(MessageRecord{std::move(text), std::nullopt, msg, column, line, 0});
}

void add_message_in_node_module(CheckerCtx& ctx, MsgIndex msg, ModId m, NodeId n,
                                std::uint32_t line, std::int64_t column, std::string text) {
    if (emission_stopped(ctx))
        return;
    ctx.callbacks.message_sink(
        MessageRecord{std::move(text), owning_module(ctx.graph, m, n), msg, column, line, 0});
}

ModId owning_module(const ModuleGraph& graph, ModId m, NodeId n) {
    GNode at{m, n};
    while (std::optional<GNode> up = node_parent(graph, at))
        at = *up;
    return at.m;
}

std::uint32_t message_line(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    if (auto it = tree.position_overrides.find(n); it != tree.position_overrides.end())
        return it->second.first;
    return tree.node(n).lineno;
}

std::uint32_t message_column(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    if (auto it = tree.position_overrides.find(n); it != tree.position_overrides.end())
        return it->second.second;
    std::int32_t col = tree.node(n).col_offset;
    return col < 1 ? 0u : static_cast<std::uint32_t>(col);
}

std::int32_t node_col_offset(const ModuleGraph& graph, ModId m, NodeId n) {
    return graph_node(graph, {m, n}).col_offset;
}

bool node_precedes(const ModuleGraph& graph, GNode a, GNode b) {
    const Node& na = graph_node(graph, a);
    const Node& nb = graph_node(graph, b);
    if (na.lineno != nb.lineno)
        return na.lineno < nb.lineno;
    return na.col_offset < nb.col_offset;
}

} // namespace vexorin
