// The checker context's emitters and the positions they report.
#include "pycheckers/walk/walker.h"

#include "platform/fatal.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/treeutil.h"

namespace vexorin {
namespace {

// Builds the record and hands it to the message sink at once, without asking whether emission is
// stopped, so each caller tests that first. A null module makes the file's sink label the message
// with the file being checked.
void emit(CheckerCtx& ctx, std::optional<ModId> module, std::string_view msgid, std::uint32_t line,
          std::int64_t column, std::string text) {
    ctx.callbacks.message_sink(MessageRecord{std::move(text), module, msgid, column, line, 0});
}

// Maps the three name messages to their texts. Any other id is fatal, and since no return follows
// internal_error, control must not come back from it.
std::string_view name_message_template(std::string_view msgid) {
    if (msgid == "E0601")
        return "Using variable %r before assignment";
    if (msgid == "E0602")
        return "Undefined variable %r";
    if (msgid == "E0606")
        return "Possibly using variable %r before assignment";
    internal_error(std::string(msgid) + " is not a name message");
}

} // namespace

// Emission ends for two reasons: the walk's own abort flag, or the suppression that the engine
// raises while loading. The walk and the emitters share this test, so both stop on the same
// condition.
bool emission_stopped(const CheckerCtx& ctx) {
    return ctx.abort_flag || ctx.graph.loading.suppress_messages;
}

void add_message(CheckerCtx& ctx, std::string_view msgid, std::uint32_t line, std::int64_t column,
                 std::string text) {
    if (emission_stopped(ctx))
        return;
    emit(ctx, std::nullopt, msgid, line, column, std::move(text));
}

void add_name_message(CheckerCtx& ctx, std::string_view msgid, ModId m, NodeId n,
                      std::string_view name) {
    // The text is made before the stop test, so an id without a template is fatal even when
    // nothing would be emitted.
    std::string text = format_message_text(name_message_template(msgid), {name});
    const Node& node = graph_node(ctx.graph, {m, n});
    std::uint32_t line = node.lineno;
    // A negative column is reported as 0, so -1 becomes 0 and 4 stays 4.
    std::int64_t column = std::max<std::int32_t>(node.col_offset, 0);
    if (emission_stopped(ctx))
        return;
    emit(ctx, std::nullopt, msgid, line, column, std::move(text));
}

// The caller supplies the position and only the module is worked out here, by climbing from the
// node, so the message can be reported under a module other than the one being walked.
void add_message_in_node_module(CheckerCtx& ctx, std::string_view msgid, ModId m, NodeId n,
                                std::uint32_t line, std::int64_t column, std::string text) {
    if (emission_stopped(ctx))
        return;
    emit(ctx, owning_module(ctx.graph, m, n), msgid, line, column, std::move(text));
}

// Climbs the parents until a node has none and returns the module of that last node. A parent may
// lie in another module, so the result can differ from `m`; a node without a parent gives `m`
// itself.
ModId owning_module(const ModuleGraph& graph, ModId m, NodeId n) {
    GNode at{m, n};
    while (std::optional<GNode> up = node_parent(graph, at))
        at = *up;
    return at.m;
}

// An override recorded for the node wins over its own line; the pair holds the line first and the
// column second.
std::uint32_t message_line(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    if (auto it = tree.position_overrides.find(n); it != tree.position_overrides.end())
        return it->second.first;
    return tree.node(n).lineno;
}

// A column taken from an override is returned as it is, while the node's own is raised to at least
// 0 before the unsigned cast, which would otherwise turn -1 into a huge number.
std::uint32_t message_column(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    if (auto it = tree.position_overrides.find(n); it != tree.position_overrides.end())
        return it->second.second;
    std::int32_t col = tree.node(n).col_offset;
    return col < 1 ? 0u : static_cast<std::uint32_t>(col);
}

// The raw column, which may be negative and ignores overrides, unlike message_column.
std::int32_t node_col_offset(const ModuleGraph& graph, ModId m, NodeId n) {
    return graph_node(graph, {m, n}).col_offset;
}

// Orders by line, then by column: (3, 8) precedes (4, 0), and (4, 0) precedes (4, 2). Equal
// positions precede in neither direction. Modules are not compared, so the answer has meaning for
// two nodes of one source.
bool node_precedes(const ModuleGraph& graph, GNode a, GNode b) {
    const Node& na = graph_node(graph, a);
    const Node& nb = graph_node(graph, b);
    if (na.lineno != nb.lineno)
        return na.lineno < nb.lineno;
    return na.col_offset < nb.col_offset;
}

} // namespace vexorin
