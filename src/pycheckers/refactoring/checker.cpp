/*
 * Hands the nodes met on a tree walk to the refactoring checks and keeps the bookkeeping they
 * share. Hooks that get a node take the module id from the context and pass both on, while the
 * helpers at the top judge a function's return statements themselves. Return nodes are gathered
 * when a function is entered and read back by name when it is left, which is also when nested
 * blocks and the function's pending resources are reported. The elif positions have to be set
 * before the if, loop and try hooks run, and the shared state is emptied as the module ends.
 */
#include "pycheckers/refactoring/checker.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/tree_terms.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/refactoring/blocks.h"
#include "pycheckers/refactoring/booleaness.h"
#include "pycheckers/refactoring/boolops.h"
#include "pycheckers/refactoring/calls.h"
#include "pycheckers/refactoring/comprehensions.h"
#include "pycheckers/refactoring/exits.h"
#include "pycheckers/refactoring/loops.h"
#include "pycheckers/refactoring/methods.h"
#include "pycheckers/refactoring/queries.h"
#include "pycheckers/refactoring/stmts.h"
#include "pycheckers/refactoring/with.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

using tree_terms::is_function_kind;

// The Return statements of the function in source order, not those of nested
// functions (class bodies and lambdas are entered).
std::vector<GNode> collect_returns(const ModuleGraph& graph, ModId m, NodeId function) {
    // The walk starts at the function itself, so the root is exempt from the kind test; otherwise
    // its own function kind would skip the whole subtree.
    std::vector<GNode> found;
    const Tree& tree = module_tree(graph, m);
    walk_subtree(tree, function, [&](NodeId at) {
        const NodeKind k = tree.node(at).kind;
        if (at != function) {
            if (is_function_kind(k))
                return WalkStep::Skip;
            if (k == NodeKind::Return)
                found.push_back({m, at});
        }
        return WalkStep::Descend;
    });
    return found;
}

// A bare `return` has no value node and is not explicit, while `return None` has one and counts as
// explicit.
bool is_explicit_return(const ModuleGraph& graph, GNode ret) {
    return graph_node(graph, ret).as<nodes::OptValue>().value.has_value();
}

// The shared empty list lets an unknown name give a valid reference. A found reference points into
// the state's map, so it must not be used after that entry changes.
const std::vector<GNode>& returns_of(const RefactoringState& state, const std::string& name) {
    static const std::vector<GNode> kNone;
    auto it = state.function_returns.find(name);
    return it == state.function_returns.end() ? kNone : it->second;
}

// A function passes when none of its returns has a value, or when all of them have one and the
// exit analysis holds. With only `if a: return 1` in the body, one of one returns is explicit, but
// an if with neither an else nor a later return does not count as exiting, so the message is
// given.
void check_inconsistent_returns(RefactoringState& state, CheckerCtx& ctx, ModId m, NodeId n) {
    const std::vector<GNode> returns = returns_of(state, function_def_name(ctx.graph, m, n));
    const std::size_t explicit_count = std::count_if(
        returns.begin(), returns.end(), [&](GNode r) { return is_explicit_return(ctx.graph, r); });
    if (explicit_count == 0)
        return;
    if (explicit_count == returns.size() && statement_always_exits(ctx, m, n))
        return;
    report(ctx, msg::inconsistent_return_statements, {m, n}, Where::Reported);
}

// The statement the function ends with, followed into the last branch of trailing
// if and try statements.
NodeId last_reached_statement(const Tree& tree, NodeId last) {
    // Each turn moves one level down the tree, so the loop ends at a leaf at the latest.
    for (;;) {
        const NodeKind k = tree.node(last).kind;
        if (k != NodeKind::If && k != NodeKind::Try && k != NodeKind::ExceptHandler)
            return last;
        std::optional<NodeId> last_child;
        for_each_child(tree, last, [&](NodeId child) { last_child = child; });
        if (!last_child)
            return last;
        last = *last_child;
    }
}

// Only a sole return counts, and it has to be where the last branch of the body ends. A body of
// `g()` and then `return` is reported, while a body that is nothing but `return` is left alone.
void check_useless_return(RefactoringState& state, CheckerCtx& ctx, ModId m, NodeId n) {
    if (returns_of(state, function_def_name(ctx.graph, m, n)).size() != 1)
        return;
    const Tree& tree = module_tree(ctx.graph, m);
    const IdList& body = tree.node(n).as<nodes::FunctionDef>().body;
    if (body.empty())
        return;
    if (body.size() == 1 && tree.node(body.front()).kind == NodeKind::Return)
        return;
    const Node& last = tree.node(last_reached_statement(tree, body.back()));
    if (last.kind != NodeKind::Return)
        return;
    // No value and a constant None both lead to the report; any other value, such as `return 0`,
    // ends the check.
    const OptNodeId value = last.as<nodes::OptValue>().value;
    if (value) {
        const Node& v = tree.node(*value);
        if (v.kind != NodeKind::Const ||
            !std::holds_alternative<ConstValue::NoneT>(v.as<nodes::Const>().value.data))
            return;
    }
    report(ctx, msg::useless_return, {m, n}, Where::Reported);
}

} // namespace

std::string function_def_name(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    const Node& node = tree.node(n);
    if (!is_function_kind(node.kind))
        return {};
    return atom_text(tree, node.as<nodes::FunctionDef>().name);
}

void refactoring_enter_function(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // The list is stored under the bare name, so entering another function of the same name
    // replaces it. The leave hook looks it up by the same name.
    state.function_returns.insert_or_assign(function_def_name(ctx.graph, m, n),
                                            collect_returns(ctx.graph, m, n));
}

void refactoring_leave_function(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // The collected blocks are reported first and cleared last, so that the next function does not
    // inherit them.
    const std::vector<GNode> group = state.nested_blocks;
    report_too_many_nested_blocks(ctx, group);
    check_inconsistent_returns(state, ctx, m, n);
    check_useless_return(state, ctx, m, n);
    report_pending_resources(ctx, state.pending_with_function);
    state.nested_blocks.clear();
}

void refactoring_leave_module(RefactoringState& state, CheckerCtx& ctx) {
    // Pending resources have to be reported before the clear empties the state that holds them.
    report_pending_resources(ctx, state.pending_with_module);
    state.clear();
}

void refactoring_leave_class(RefactoringState& state, CheckerCtx& ctx) {
    report_pending_resources(ctx, state.pending_with_class);
}

void refactoring_check_call(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_call_steps(state, ctx, {m, n});
}
void refactoring_check_keys_and_split(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_consider_iterating_dictionary(ctx, m, n);
    check_use_maxsplit_arg(ctx, m, n);
}
void refactoring_check_len_call(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_len_call_truth(ctx, {m, n});
}
void refactoring_check_boolop(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_boolop_suggestions(state, ctx, {m, n});
}

void refactoring_check_if(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    nested_block_depth(state, ctx, m, n);
    // An elif is an If node of its own, told apart only by its position. The simplifiable-if and
    // min/max checks are skipped for it, while the superfluous-else rows and the get() check run
    // either way.
    const bool elif = is_elif_node(state.elif_positions, ctx.graph, m, n);
    if (!elif)
        check_simplifiable_if(ctx, m, n);
    for (std::size_t row = 0; row < 4; ++row)
        report_superfluous_else(state.elif_positions, ctx, m, n, row);
    check_consider_using_get(ctx, m, n);
    if (!elif)
        check_min_max_if(ctx, m, n);
}

void refactoring_check_ifexp(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_simplifiable_ifexp(ctx, m, n);
}
void refactoring_check_for_iteration(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_consider_using_enumerate(ctx, m, n);
    check_for_dict_items(ctx, m, n);
    check_set_literal_iteration(ctx, m, n);
}

void refactoring_check_for_block(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const NodeId target = graph_node(ctx.graph, {m, n}).as<nodes::For>().target;
    // A target such as `a, (b, c)` binds several names, so each node that node_descendants gives
    // for it is checked against the arguments.
    for (GNode d : node_descendants(ctx.graph, {m, target}))
        check_redefined_argument_from_local(ctx, d.m, d.n);
    nested_block_depth(state, ctx, m, n);
    // The last argument is true for a for statement and false when the comprehension hook calls
    // the same check.
    check_unnecessary_dict_index_lookup(ctx, m, n, true);
    check_unnecessary_list_index_lookup(ctx, m, n);
}

void refactoring_check_loop_or_try_block(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    nested_block_depth(state, ctx, m, n);
    report_superfluous_else(state.elif_positions, ctx, m, n, 0);
    report_superfluous_else(state.elif_positions, ctx, m, n, 1);
}

void refactoring_check_with(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    if (graph_node(ctx.graph, {m, n}).kind != NodeKind::With)
        return;
    const std::vector<nodes::WithItem> items =
        graph_node(ctx.graph, {m, n}).as<nodes::With>().items;
    const Tree& tree = module_tree(ctx.graph, m);
    for (const nodes::WithItem& item : items) {
        const Node& expr = tree.node(item.context_expr);
        // After `f = open(p)`, a `with f:` has a plain name as its context expression, so that
        // name is released from the pending resources. A call, as in `with open(p) as f:`, skips
        // this step.
        if (expr.kind == NodeKind::Name)
            release_pending_name(state, atom_view(tree, expr.as<nodes::Name>().name));
        if (!item.optional_vars)
            continue;
        for (GNode d : node_descendants(ctx.graph, {m, *item.optional_vars}))
            check_redefined_argument_from_local(ctx, d.m, d.n);
    }
}

void refactoring_check_assign(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    track_assigned_resources(ctx, state, {m, n});
    refactoring_check_ternary_and_swap(state, ctx, n);
}

void refactoring_check_ternary_and_swap(RefactoringState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_swap_and_ternary(state, ctx, m, n);
}

void refactoring_check_augassign_join(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_consider_using_join(ctx, m, n);
}

void refactoring_check_raise_stopiteration(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_raise_stopiteration(ctx, m, n);
}

void refactoring_check_yield_in_for(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_yield_in_for(ctx, m, n);
}
void refactoring_check_not_negation(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_unnecessary_negation(ctx, {m, n});
}
void refactoring_check_not_len(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_not_len(ctx, {m, n});
}
void refactoring_check_compare_booleaness(CheckerCtx& ctx, NodeId n,
                                          std::uint8_t gate_not_comparison,
                                          std::uint8_t gate_comparison_to_zero) {
    const ModId m = ctx.module_id;
    // The gates arrive as bytes, and any non-zero value is passed on as true.
    check_compare_booleaness(ctx, {m, n}, gate_not_comparison != 0, gate_comparison_to_zero != 0);
}
void refactoring_check_comprehension(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_unnecessary_comprehension(ctx, m, n);
    check_unnecessary_dict_index_lookup(ctx, m, n, false);
    check_unnecessary_list_index_lookup(ctx, m, n);
}

void refactoring_check_comprehension_iteration(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_comprehension_dict_items(ctx, m, n);
    check_set_literal_iteration(ctx, m, n);
}

void refactoring_check_except_target(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const OptNodeId name = graph_node(ctx.graph, {m, n}).as<nodes::ExceptHandler>().name;
    // An `except E:` without `as` has no name node and binds nothing, so there is nothing to
    // check.
    if (name)
        check_redefined_argument_from_local(ctx, m, *name);
}
void refactoring_check_fstring_candidate(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_consider_fstring(ctx, m, n);
}

void refactoring_start_module(RefactoringState& state,
                              std::span<const std::pair<std::uint32_t, std::uint32_t>> elifs) {
    // The whole list is replaced, so a position from an earlier file cannot mark an if at the same
    // line and column here as an elif.
    state.elif_positions.assign(elifs.begin(), elifs.end());
}

void refactoring_end_module(RefactoringState& state) {
    state.clear();
}

} // namespace vexorin
