/*
 * Reports blocks nested too deeply in a function and else branches that follow a statement leaving
 * the block. Both need to tell an elif from an else holding an if, which they do by looking up
 * node positions among those read from the tokens. nested_block_depth works on the group the
 * previous call left in the state, so it must be called in source order, outer blocks before inner
 * ones. It reports a group when a later block shrinks it; one still open after the last block
 * takes a direct call to report_too_many_nested_blocks.
 */
#include "pycheckers/refactoring/blocks.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "pycheckers/common/tree_terms.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

using tree_terms::is_function_kind;

struct ElseCheck {
    MsgIndex msgid;
    NodeKind ends_branch;
};
// report_superfluous_else indexes this by `row` without a range check, so the order is fixed and
// `row` must be below 4.
constexpr std::array<ElseCheck, 4> kSuperfluousElseChecks = {{
    {msg::no_else_return, NodeKind::Return},
    {msg::no_else_raise, NodeKind::Raise},
    {msg::no_else_break, NodeKind::Break},
    {msg::no_else_continue, NodeKind::Continue},
}};

constexpr std::string_view kElseHint = "remove the \"else\" and de-indent the code inside it";
constexpr std::string_view kElifHint = "remove the leading \"el\" from \"elif\"";

bool at_elif_position(const ElifPositions& elifs, const ModuleGraph& graph, ModId m, NodeId n) {
    const std::uint32_t line = node_lineno(graph, {m, n});
    const std::int32_t col = node_col_offset(graph, m, n);
    // The cast below would turn a negative column into a huge unsigned number.
    if (col < 0)
        return false;
    const std::pair<std::uint32_t, std::uint32_t> at{line, static_cast<std::uint32_t>(col)};
    return std::binary_search(elifs.begin(), elifs.end(), at);
}

// Looks at the listed statements only: a return inside a nested if does not count.
bool has_direct(const ModuleGraph& graph, ModId m, std::span<const NodeId> stmts, NodeKind kind) {
    const Tree& tree = module_tree(graph, m);
    return std::any_of(stmts.begin(), stmts.end(),
                       [&](NodeId s) { return tree.node(s).kind == kind; });
}

} // namespace

void report_too_many_nested_blocks(CheckerCtx& ctx, std::span<const GNode> group) {
    // Exactly five blocks pass; six are reported, with 6 and 5 in the message.
    if (group.size() <= kMaxNestedBlocks)
        return;
    report(ctx, msg::too_many_nested_blocks, group.front(), Where::Reported,
           {std::to_string(group.size()), std::to_string(kMaxNestedBlocks)});
}

bool is_elif_node(const ElifPositions& elifs, const ModuleGraph& graph, ModId m, NodeId n) {
    std::optional<GNode> parent = node_parent(graph, {m, n});
    if (!parent)
        return false;
    const Node& p = graph_node(graph, *parent);
    if (p.kind != NodeKind::If)
        return false;
    const IdList& orelse = p.as<nodes::Branch>().orelse;
    if (orelse.size() != 1 || orelse.front() != n || parent->m != m)
        return false;
    // `else:` holding a lone `if` has the same tree shape as `elif`, so only the position tells
    // them apart.
    return at_elif_position(elifs, graph, m, n);
}

void nested_block_depth(RefactoringState& state, CheckerCtx& ctx, ModId m, NodeId n) {
    const GNode scope = node_scope(ctx.graph, {m, n});
    if (!is_function_kind(graph_node(ctx.graph, scope).kind))
        return;
    // Copied before the group changes, since both the size test and the report at the end need the
    // old one.
    std::vector<GNode> old = state.nested_blocks;
    std::vector<GNode>& blocks = state.nested_blocks;
    std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
    if (parent && *parent == scope) {
        blocks.assign(1, GNode{m, n});
    } else {
        if (parent) {
            // Drops finished siblings and their contents. If the parent is not in the group, this
            // empties it.
            while (!blocks.empty() && blocks.back() != *parent)
                blocks.pop_back();
        } else {
            blocks.clear();
        }
        // An elif takes the place of the If it hangs from, so a long if/elif chain stays at one
        // level.
        if (graph_node(ctx.graph, {m, n}).kind == NodeKind::If &&
            is_elif_node(state.elif_positions, ctx.graph, m, n) && !blocks.empty())
            blocks.pop_back();
        blocks.push_back({m, n});
    }
    // Only a shrinking group is reported: going from six blocks to two reports the six, while a
    // sibling at the same depth waits, so the group is not reported twice.
    if (blocks.size() < old.size())
        report_too_many_nested_blocks(ctx, old);
}

void report_superfluous_else(const ElifPositions& elifs, CheckerCtx& ctx, ModId m, NodeId n,
                             std::size_t row) {
    const ElseCheck& check = kSuperfluousElseChecks[row];
    const Node& node = graph_node(ctx.graph, {m, n});
    const IdList* orelse = nullptr;
    if (node.kind == NodeKind::If) {
        const auto& branch = node.as<nodes::Branch>();
        // An elif is passed over, leaving the report to the If that heads the chain.
        if (branch.orelse.empty() || is_elif_node(elifs, ctx.graph, m, n))
            return;
        if (!has_direct(ctx.graph, m, branch.body, check.ends_branch))
            return;
        orelse = &branch.orelse;
    } else if (node.kind == NodeKind::Try) {
        const auto& t = node.as<nodes::Try>();
        if (t.orelse.empty() || !t.finalbody.empty() || is_elif_node(elifs, ctx.graph, m, n))
            return;
        const Tree& tree = module_tree(ctx.graph, m);
        // One handler that can fall through makes the else meaningful, so each must contain the
        // statement directly.
        for (NodeId h : t.handlers)
            if (!has_direct(ctx.graph, m, tree.node(h).as<nodes::ExceptHandler>().body,
                            check.ends_branch))
                return;
        orelse = &t.orelse;
    } else {
        return;
    }
    const bool elif = at_elif_position(elifs, ctx.graph, m, orelse->front());
    report(ctx, check.msgid, {m, n}, Where::Reported,
           {elif ? "elif" : "else", elif ? kElifHint : kElseHint});
}

} // namespace vexorin
