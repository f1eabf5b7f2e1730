/*
 * Looks for simpler spellings of one and/or expression and reports each one found.
 * check_boolop_suggestions is the entry point: it copies the operator and operands into a
 * BoolOpShape and hands that to three independent pattern checks, which compare operands mostly by
 * source text. Only when the expression is tested for truth does it go on to simplify_boolop,
 * which builds a ReducedExpr tree bottom-up. That step signals a change through
 * state.can_simplify_boolop, so the flag must be cleared before the call and read after it. The
 * tree is then rendered to text, and whether it still mentions a name picks the message.
 */
#include "pycheckers/refactoring/boolops.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "platform/text.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/refactoring/queries.h"
#include "pycheckers/refactoring/stmts.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using K = NodeKind;

// Holds each operand with its module, so the checks can pass it on as a GNode without going back
// to the parent node.
struct BoolOpShape {
    BoolOpKind op;
    std::vector<GNode> values;
};

// The node must already be known to be a BoolOp, because its payload is read without a test; both
// callers check the kind first.
BoolOpShape boolop_shape(const ModuleGraph& graph, GNode node) {
    const nodes::BoolOp& b = graph_node(graph, node).as<nodes::BoolOp>();
    BoolOpShape s{b.op, {}};
    for (NodeId v : b.values)
        s.values.push_back({node.m, v});
    return s;
}

// ---- consider-merging-isinstance --------------------------------------------------

bool calls_builtin_isinstance(CheckerCtx& ctx, GNode func) {
    // The callee is judged by its inferred value and not by how it is written, so a user function
    // that happens to be called isinstance does not count.
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, func);
    return v && v->kind() == ValueKind::NodeRef && is_builtins_value(ctx.graph, *v) &&
           node_name_view(ctx.graph, v->node()) == "isinstance";
}

// Flattens one tuple level only: `(int, str)` gives "int" and "str", while a tuple nested inside
// it stays a single text. Anything that is not a tuple gives one text, its own source.
std::vector<std::string> class_texts(const ModuleGraph& graph, GNode classes) {
    const Node& n = graph_node(graph, classes);
    if (n.kind != K::Tuple)
        return {node_source_text(graph, classes)};
    std::vector<std::string> texts;
    for (NodeId e : n.as<nodes::Elts>().elts)
        texts.push_back(node_source_text(graph, {classes.m, e}));
    return texts;
}

// Groups the isinstance operands by the source text of their first argument and reports each
// object tested more than once. For `isinstance(x, int) or isinstance(x, (str, int))` the key is
// "x", the collected classes are int and str, and the message gets "x" and "int, str". Operands of
// other forms are skipped and do not end the check, so the calls need not be adjacent. Only `or`
// qualifies: under `and` the object has to match every test, which a merged class tuple would not
// express.
void check_merging_isinstance(CheckerCtx& ctx, GNode node, const BoolOpShape& b) {
    if (b.op != BoolOpKind::Or)
        return;
    // An insertion-ordered map, so that several repeated objects are reported in the order they
    // first appear in the expression.
    tsl::ordered_map<std::string, std::vector<std::string>> classes_of;
    std::vector<std::string> repeated;
    for (GNode v : b.values) {
        const Node& call = graph_node(ctx.graph, v);
        if (call.kind != K::Call || call.as<nodes::Call>().args.size() != 2)
            continue;
        // Taken by value: the argument ids are still needed after calls_builtin_isinstance has run
        // inference on the graph.
        const nodes::Call c = call.as<nodes::Call>();
        if (!calls_builtin_isinstance(ctx, {v.m, c.func}))
            continue;
        std::string key = node_source_text(ctx.graph, {v.m, c.args[0]});
        // Must come before `classes_of[key]` below, which creates the entry and would make a first
        // sighting look like a repeat.
        if (classes_of.contains(key) &&
            std::find(repeated.begin(), repeated.end(), key) == repeated.end())
            repeated.push_back(key);
        std::vector<std::string>& seen = classes_of[key];
        for (std::string& t : class_texts(ctx.graph, {v.m, c.args[1]}))
            if (std::find(seen.begin(), seen.end(), t) == seen.end())
                seen.push_back(std::move(t));
    }
    for (const auto& [key, texts] : classes_of) {
        if (std::find(repeated.begin(), repeated.end(), key) == repeated.end())
            continue;
        // Sorting a copy makes the message independent of the order in which the classes were
        // written.
        std::vector<std::string> sorted = texts;
        std::sort(sorted.begin(), sorted.end());
        report(ctx, msg::consider_merging_isinstance, node, Where::Reported,
               {key, join(sorted, ", ")});
    }
}

// ---- consider-using-in -------------------------------------------------------------

// The left and right operands of a one-pair comparison with that operator.
std::optional<std::pair<GNode, GNode>> single_comparison(const ModuleGraph& graph, GNode node,
                                                         CmpOpKind op) {
    const Node& n = graph_node(graph, node);
    if (n.kind != K::Compare)
        return std::nullopt;
    const nodes::Compare& c = n.as<nodes::Compare>();
    // A chain such as `a == b == c` has two operators and is turned away, since it is not a single
    // pair of operands.
    if (c.ops.size() != 1 || c.ops[0].op != op)
        return std::nullopt;
    return std::pair{GNode{node.m, c.left}, GNode{node.m, c.ops[0].comparator}};
}

// Recognises a membership test spelled out as comparisons. `a == 1 or a == 2` yields the variable
// "a", an empty prefix and "1, 2"; `a != 1 and a != 2` yields the same with the prefix "not ". One
// operand of another form, or a call on either side of a comparison, ends the check for the whole
// expression.
void check_consider_using_in(CheckerCtx& ctx, GNode node, const BoolOpShape& b) {
    const CmpOpKind expected = b.op == BoolOpKind::Or ? CmpOpKind::Eq : CmpOpKind::NotEq;
    if (b.values.size() < 2)
        return;
    std::vector<std::pair<GNode, GNode>> comparisons;
    for (GNode v : b.values) {
        auto sides = single_comparison(ctx.graph, v, expected);
        if (!sides || node_kind(ctx.graph, sides->first) == K::Call ||
            node_kind(ctx.graph, sides->second) == K::Call)
            return;
        comparisons.push_back(*sides);
    }
    std::vector<std::string> operands;
    // Stays unset until the first comparison has been read, which keeps "nothing seen yet" apart
    // from an intersection that has become empty.
    std::optional<std::set<std::string>> common;
    for (const auto& [left, right] : comparisons) {
        std::set<std::string> variables;
        for (GNode side : {left, right}) {
            std::string text = node_source_text(ctx.graph, side);
            const K k = node_kind(ctx.graph, side);
            // Only names and attributes can become the tested variable. Other operands, such as
            // constants, still go into `operands` as possible members.
            if (k == K::Name || k == K::Attribute)
                variables.insert(text);
            operands.push_back(std::move(text));
        }
        if (!common) {
            common = std::move(variables);
            continue;
        }
        std::set<std::string> both;
        std::set_intersection(common->begin(), common->end(), variables.begin(), variables.end(),
                              std::inserter(both, both.end()));
        common = std::move(both);
    }
    if (!common || common->empty())
        return;
    // With several common candidates the set order decides: `a == b or b == a` shares both names,
    // so "a" becomes the variable and "b" the only value.
    const std::string variable = *common->begin();
    std::vector<std::string> values;
    for (std::string& t : operands)
        if (std::find(values.begin(), values.end(), t) == values.end())
            values.push_back(std::move(t));
    // The find cannot miss, because the variable's text was also pushed to `operands` and so
    // survives the removal of duplicates.
    values.erase(std::find(values.begin(), values.end(), variable));
    // A lone value gets a trailing comma, which Python needs to read `(b,)` as a tuple and not as
    // a parenthesised expression.
    const std::string text = values.size() == 1 ? values[0] + "," : join(values, ", ");
    report(ctx, msg::consider_using_in, node, Where::Reported,
           {variable, b.op == BoolOpKind::Or ? "" : "not ", text});
}

// ---- chained-comparison ------------------------------------------------------------

std::optional<std::string> bound_key(const ModuleGraph& graph, GNode operand) {
    // Gives the text under which an operand's bounds are collected. Names and constants other than
    // None have one; for any other operand the result is empty and its bound is not recorded.
    const Node& n = graph_node(graph, operand);
    if (n.kind == K::Name)
        return atom_text(module_tree(graph, operand.m), n.as<nodes::Name>().name);
    if (n.kind == K::Const) {
        const ConstValue& c = n.as<nodes::Const>().value;
        if (!std::holds_alternative<ConstValue::NoneT>(c.data))
            return const_plain_text(c);
    }
    return std::nullopt;
}

// The ids of the comparisons in which an operand stands on the smaller side (`lower`) and on the
// larger side (`upper`).
struct Bounds {
    std::set<NodeId> lower, upper;
};

// Finds an operand that is the larger side of one comparison and the smaller side of another. In
// `a < b and b < c`, b has the first comparison in `upper` and the second in `lower`, so the two
// can be written `a < b < c`. At most one message is given per expression, however many operands
// qualify.
void check_chained_comparison(CheckerCtx& ctx, GNode node, const BoolOpShape& b) {
    if (b.op != BoolOpKind::And || b.values.size() < 2)
        return;
    std::map<std::string, Bounds> bounds;
    auto add = [&](GNode operand, bool lower, NodeId compare) {
        std::optional<std::string> key = bound_key(ctx.graph, operand);
        if (!key)
            return;
        Bounds& entry = bounds[*key];
        (lower ? entry.lower : entry.upper).insert(compare);
    };
    for (GNode v : b.values) {
        const Node& n = graph_node(ctx.graph, v);
        if (n.kind != K::Compare)
            continue;
        const nodes::Compare c = n.as<nodes::Compare>();
        GNode left{v.m, c.left};
        for (const nodes::CompareEntry& e : c.ops) {
            const GNode right{v.m, e.comparator};
            const bool less = e.op == CmpOpKind::Lt || e.op == CmpOpKind::LtE;
            const bool greater = e.op == CmpOpKind::Gt || e.op == CmpOpKind::GtE;
            if (less || greater) {
                // Each operator gives two entries: for `a < b`, a goes to lower and b to upper,
                // and for `a > b` the other way round. Equality and the remaining operators add
                // nothing.
                add(left, less, v.n);
                add(right, greater, v.n);
            }
            // Moves along a chain, so that the middle operand of `a < b < c` serves as the right
            // side of the first operator and the left side of the second.
            left = right;
        }
    }
    for (const auto& [key, entry] : bounds) {
        std::size_t shared = 0;
        for (NodeId id : entry.lower)
            shared += entry.upper.count(id);
        // Comparisons found in both sets are already chained at this operand. For the single
        // comparison `a < b < c`, b has the same id in both sets, so shared is 1, equal to both
        // sizes, and nothing is reported. For `a < b and b < c` shared is 0 against sizes of 1,
        // and the report follows.
        if (shared < entry.lower.size() && shared < entry.upper.size()) {
            report(ctx, msg::chained_comparison, node, Where::Reported);
            return;
        }
    }
}

// ---- condition reduction -----------------------------------------------------------

bool subtree_mentions_name(const ModuleGraph& graph, GNode node) {
    const Tree& tree = module_tree(graph, node.m);
    return !walk_subtree(tree, node.n, [&](NodeId at) {
        return tree.node(at).kind == K::Name ? WalkStep::Stop : WalkStep::Descend;
    });
}

// A constant counts as an atom and so needs no parentheses inside another level.
int reduced_precedence(const ModuleGraph& graph, const ReducedExpr& e) {
    if (e.kind == ReducedExpr::Kind::Const)
        return static_cast<int>(Precedence::Atom);
    if (e.kind == ReducedExpr::Kind::BoolOp)
        return boolop_precedence(e.op);
    return node_precedence(graph, e.node);
}

// The truth of an operand that names nothing, when inference knows it.
TruthValue known_truth(CheckerCtx& ctx, GNode operand) {
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, operand);
    if (!v || v->is_uninferable())
        return TruthValue::Unknown;
    return truth_value_of(ctx.graph, *v, new_inference_context(ctx.graph));
}

ReducedExpr node_expr(GNode node) {
    ReducedExpr e;
    e.node = node;
    return e;
}

} // namespace

// Reduces nested levels first, then filters the operands of this one. In `(x or 1) and y` the
// inner level becomes the operand 1, which is true and therefore dropped from the `and`, leaving
// y. The result keeps the truth of the expression but not its value.
ReducedExpr simplify_boolop(RefactoringState& state, CheckerCtx& ctx, GNode node) {
    if (node_kind(ctx.graph, node) != K::BoolOp)
        return node_expr(node);
    const BoolOpShape b = boolop_shape(ctx.graph, node);
    std::vector<ReducedExpr> operands;
    for (GNode v : b.values)
        operands.push_back(node_kind(ctx.graph, v) == K::BoolOp ? simplify_boolop(state, ctx, v)
                                                                : node_expr(v));
    // The truth value that settles the level: one true operand decides an `or`, one false operand
    // an `and`.
    const TruthValue short_circuit = b.op == BoolOpKind::Or ? TruthValue::True : TruthValue::False;
    std::vector<ReducedExpr> kept;
    for (ReducedExpr& e : operands) {
        // Operands that mention a name are kept without asking inference, and so are nested levels
        // that reduced to a constant or still hold several operands.
        if (e.kind != ReducedExpr::Kind::Node || subtree_mentions_name(ctx.graph, e.node)) {
            kept.push_back(std::move(e));
            continue;
        }
        const TruthValue t = known_truth(ctx, e.node);
        if (t == short_circuit) {
            // The deciding operand replaces the whole level, including those kept so far: `x or 1`
            // becomes 1.
            kept.clear();
            kept.push_back(std::move(e));
            break;
        }
        // A known truth value that does not decide the level has no effect on it, so the operand
        // is left out: `x or 0` becomes x.
        if (t == TruthValue::Unknown)
            kept.push_back(std::move(e));
    }
    // Every operand was neutral, so the level has the truth of an empty chain: True for `and`,
    // False for `or`.
    if (kept.empty()) {
        ReducedExpr c;
        c.kind = ReducedExpr::Kind::Const;
        c.value = b.op == BoolOpKind::And;
        kept.push_back(std::move(c));
    }
    if (kept.size() < b.values.size())
        state.can_simplify_boolop = true;
    if (kept.size() == 1)
        return std::move(kept.front());
    ReducedExpr level;
    level.kind = ReducedExpr::Kind::BoolOp;
    level.op = b.op;
    level.operands = std::move(kept);
    return level;
}

std::string reduced_expr_text(const ModuleGraph& graph, const ReducedExpr& expr) {
    switch (expr.kind) {
    case ReducedExpr::Kind::Node:
        return node_source_text(graph, expr.node);
    case ReducedExpr::Kind::Const:
        return expr.value ? "True" : "False";
    case ReducedExpr::Kind::BoolOp:
        break;
    }
    const int own = boolop_precedence(expr.op);
    std::vector<std::string> texts;
    for (const ReducedExpr& e : expr.operands) {
        std::string t = reduced_expr_text(graph, e);
        // Parentheses are added when an operand binds more loosely than this level, so an `or`
        // level inside an `and` is wrapped while an `and` level inside an `or` is not.
        texts.push_back(reduced_precedence(graph, e) < own ? "(" + t + ")" : std::move(t));
    }
    return join(texts, " " + std::string(op_text(expr.op)) + " ");
}

bool reduced_expr_mentions_name(const ModuleGraph& graph, const ReducedExpr& expr) {
    switch (expr.kind) {
    case ReducedExpr::Kind::Node:
        return subtree_mentions_name(graph, expr.node);
    case ReducedExpr::Kind::Const:
        return false;
    case ReducedExpr::Kind::BoolOp:
        break;
    }
    for (const ReducedExpr& e : expr.operands)
        if (reduced_expr_mentions_name(graph, e))
            return true;
    return false;
}

void check_boolop_suggestions(RefactoringState& state, CheckerCtx& ctx, GNode node) {
    if (node_kind(ctx.graph, node) != K::BoolOp)
        return;
    const BoolOpShape b = boolop_shape(ctx.graph, node);
    check_merging_isinstance(ctx, node, b);
    check_consider_using_in(ctx, node, b);
    check_chained_comparison(ctx, node, b);
    // Dropping operands preserves truth but can change the value: `x or 0` gives 0 for an empty
    // string where x gives the string itself. The reduction is therefore offered only where the
    // truth alone is used.
    if (!is_truth_tested(ctx.graph, node.m, node.n))
        return;
    // simplify_boolop only ever sets the flag, so a value left from an earlier expression would
    // cause a false report here.
    state.can_simplify_boolop = false;
    const ReducedExpr reduced = simplify_boolop(state, ctx, node);
    if (!state.can_simplify_boolop)
        return;
    const std::string text = reduced_expr_text(ctx.graph, reduced);
    report(ctx,
           reduced_expr_mentions_name(ctx.graph, reduced) ? msg::simplifiable_condition
                                                          : msg::condition_evals_to_constant,
           node, Where::Reported, {node_source_text(ctx.graph, node), text});
}

} // namespace vexorin
