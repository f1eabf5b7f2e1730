/*
 * Separates the pending definitions of a used name into those the use can rely on and those that
 * may not have run. The main function copies the definitions from one scope record, removes
 * bindings that cannot serve the use, and runs rules 6 to 9 in turn over branches, handlers and
 * `finally` blocks. Each rule sees only what earlier ones kept, and what it doubts moves into the
 * record's uncertain_used_names. The exit analysis tells the rules which paths settle a name. The
 * remaining functions answer related questions about loops, `nonlocal` declarations and statements
 * that may read a name they bind.
 */
#include "pycheckers/variables/filter.h"

#include <unordered_set>

#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/const_keys.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/variables/exits.h"
#include "pycheckers/variables/nodes.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using namespace vars;
using Defs = std::vector<GNode>;

// Moves the uncertain definitions into the record and out of the answer.
void settle_uncertain(ScopeRecord& record, SymId name, const Defs& q, Defs& d) {
    // Appends without looking for duplicates, so several uses of a name can list the same
    // definition more than once.
    Defs& entry = record.uncertain_used_names[name];
    entry.insert(entry.end(), q.begin(), q.end());
    std::unordered_set<GNode, FxHash> drop(q.begin(), q.end());
    std::erase_if(d, [&](GNode g) { return drop.contains(g); });
}

// An import can bind several names, so it answers with the one being resolved. On nullopt, rule 6
// passes over the definition and it stays in the answer.
std::optional<SymId> definition_name(const ModuleGraph& graph, GNode d, SymId resolved) {
    const Node& node = node_lookup::graph_node(graph, d);
    switch (node.kind) {
    case NodeKind::AssignName:
        return node_name_id(graph, d);
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return atom_sym(graph, d.m, node.as<nodes::FunctionDef>().name);
    case NodeKind::ClassDef:
        return atom_sym(graph, d.m, node.as<nodes::ClassDef>().name);
    case NodeKind::Import:
    case NodeKind::ImportFrom:
        return resolved;
    default:
        return std::nullopt;
    }
}

// Constant keys of inferred values; none when some value carries no constant.
std::optional<std::vector<ConstKey>> constant_keys(CheckerCtx& ctx, GNode test) {
    const AllValues inferred = infer_all_values_cached(ctx.graph, ctx.cache, test);
    const ValueList& values = *inferred.values;
    std::vector<ConstKey> keys;
    for (const Value& v : values) {
        std::optional<ConstValue> c = value_constant(ctx.graph, v);
        if (!c)
            return std::nullopt;
        keys.push_back(const_dict_key(*c));
    }
    return keys;
}

std::vector<ConstKey> distinct_keys(const std::vector<ConstKey>& keys) {
    std::vector<ConstKey> out;
    for (const ConstKey& k : keys)
        if (std::none_of(out.begin(), out.end(),
                         [&](const ConstKey& o) { return const_keys_equal(o, k); }))
            out.push_back(k);
    return out;
}

// Order and repeats do not matter: keys 1, 1, 2 and keys 2, 1 both reduce to two distinct keys.
// With equal sizes and no repeats, checking one direction is enough.
bool same_key_sets(const std::vector<ConstKey>& a, const std::vector<ConstKey>& b) {
    const std::vector<ConstKey> da = distinct_keys(a), db = distinct_keys(b);
    if (da.size() != db.size())
        return false;
    for (const ConstKey& k : da)
        if (std::none_of(db.begin(), db.end(),
                         [&](const ConstKey& o) { return const_keys_equal(o, k); }))
            return false;
    return true;
}

// Whether an `if` or conditional expression around the use tests what `outer` tests.
bool guarded_by_same_test(CheckerCtx& ctx, GNode outer, GNode use) {
    GNode test{outer.m, node_lookup::graph_node(ctx.graph, outer).as<nodes::Branch>().test};
    // For `if (m := f()):` the text compared is `m`, so a later `if m:` counts as the same test.
    if (kind_of(ctx.graph, test) == NodeKind::NamedExpr)
        test = {test.m, node_lookup::graph_node(ctx.graph, test).as<nodes::NamedExpr>().target};
    const std::string text = node_source_text(ctx.graph, test);
    // Three states: the outer optional is empty until the keys are first needed, and the inner one
    // is empty when some inferred value has no constant. Keys for the outer test are thus computed
    // at most once during the walk.
    std::optional<std::optional<std::vector<ConstKey>>> outer_keys;
    for (std::optional<GNode> a = node_lookup::node_parent(ctx.graph, use); a;
         a = node_lookup::node_parent(ctx.graph, *a)) {
        const Node& node = node_lookup::graph_node(ctx.graph, *a);
        GNode t;
        if (node.kind == NodeKind::If)
            t = {a->m, node.as<nodes::Branch>().test};
        else if (node.kind == NodeKind::IfExp)
            t = {a->m, node.as<nodes::IfExp>().test};
        else
            continue;
        if (node_source_text(ctx.graph, t) == text)
            return true;
        // A bare name counts by its text alone and is not inferred.
        if (kind_of(ctx.graph, t) == NodeKind::Name)
            continue;
        if (!outer_keys)
            outer_keys = constant_keys(ctx, test);
        std::optional<std::vector<ConstKey>> w = constant_keys(ctx, t);
        // The raw counts must match as well: inferred values 1, 1 and a single 1 form the same set
        // but are told apart by their number.
        if (*outer_keys && w && w->size() == (*outer_keys)->size() &&
            same_key_sets(*w, **outer_keys))
            return true;
    }
    return false;
}

// Rule 6: definitions under `if` tests that do not enclose the use.
Defs uncertain_under_if(ScopeRecord& record, CheckerCtx& ctx, GNode use, SymId name,
                        const Defs& d) {
    const ModuleGraph& graph = ctx.graph;
    Defs q;
    for (GNode def : d) {
        std::optional<SymId> nd = definition_name(graph, def, name);
        if (!nd)
            continue;
        // Collected from the inside out, so front is the innermost `if` and back the outermost one
        // that does not hold the use.
        std::vector<GNode> ifs;
        for (std::optional<GNode> a = node_lookup::node_parent(graph, def); a;
             a = node_lookup::node_parent(graph, *a))
            if (kind_of(graph, *a) == NodeKind::If && !node_within(graph, *a, use))
                ifs.push_back(*a);
        if (ifs.empty())
            continue;
        if (kind_of(graph, use) == NodeKind::AssignName &&
            frame_of_node(graph, use) != frame_of_node(graph, ifs.front()))
            continue;
        const GNode outer = ifs.back();
        if (guarded_by_same_test(ctx, outer, use))
            continue;
        // With `if a: x = 1` before `print(x)`, the missing `else` settles nothing and the
        // definition becomes uncertain; with `else: return` both branches settle and it stays.
        // This call writes to the record, so the guard test comes first and a guarded definition
        // leaves no trace there.
        if (compound_statement_settles_name(record, ctx, *nd, outer))
            continue;
        q.push_back(def);
    }
    return q;
}

// Sees only the statements of the list itself; a `return` nested in an `if` is not reported,
// because it need not run.
bool body_has_direct(const ModuleGraph& graph, ModId m, std::span<const NodeId> list, NodeKind k) {
    for (NodeId s : list)
        if (kind_of(graph, {m, s}) == k)
            return true;
    return false;
}

bool orelse_exits(CheckerCtx& ctx, ModId m, std::span<const NodeId> list) {
    for (NodeId s : list) {
        const Node& node = node_lookup::graph_node(ctx.graph, {m, s});
        if (node.kind != NodeKind::Expr)
            continue;
        const GNode value{m, node.as<nodes::Value>().value};
        if (kind_of(ctx.graph, value) == NodeKind::Call &&
            is_never_returning_call(ctx.graph, ctx.cache, value))
            return true;
    }
    return false;
}

std::optional<GNode> first_break(const ModuleGraph& graph, ModId m, std::span<const NodeId> list) {
    for (NodeId s : list)
        if (kind_of(graph, {m, s}) == NodeKind::Break)
            return GNode{m, s};
    return std::nullopt;
}

// A `while` is read as a Branch and the `for` kinds as nodes::For, so the caller must make sure
// that the node is a loop.
const IdList& loop_body(const Node& loop) {
    return loop.kind == NodeKind::While ? loop.as<nodes::Branch>().body
                                        : loop.as<nodes::For>().body;
}
const IdList& loop_orelse(const Node& loop) {
    return loop.kind == NodeKind::While ? loop.as<nodes::Branch>().orelse
                                        : loop.as<nodes::For>().orelse;
}

// A loop whose only way out other than `break` runs through the handler.
bool loop_exit_through_handler(const ModuleGraph& graph, GNode use, GNode t) {
    const nodes::Try& tr = node_lookup::graph_node(graph, t).as<nodes::Try>();
    // Covers a loop whose try has `except E: x = 1` and `else: break`, with `x` used in the `else`
    // of the loop. Success breaks out and skips that `else`, so a loop that ran and still reached
    // it went through the handler on its last pass.
    if (tr.orelse.empty())
        return false;
    auto loop = nearest_ancestor(graph, use, is_loop_kind);
    if (!loop)
        return false;
    const GNode l = loop->first;
    if (!in_statements(graph, loop_orelse(node_lookup::graph_node(graph, l)), l.m, use))
        return false;
    std::optional<GNode> brk = first_break(graph, t.m, tr.orelse);
    if (!brk)
        return false;
    // The try may instead sit in the body of a loop further out than the one whose `else` holds
    // the use.
    if (!lies_in_loop_body(graph, t, l)) {
        bool found = false;
        for (std::optional<GNode> a = node_lookup::node_parent(graph, l); a && !found;
             a = node_lookup::node_parent(graph, *a))
            found = is_loop_kind(kind_of(graph, *a)) && lies_in_loop_body(graph, t, *a);
        if (!found)
            return false;
    }
    // A `continue` elsewhere in the loop body could end a pass without the handler, and the loop
    // could then finish with the name unbound.
    for (NodeId s : loop_body(node_lookup::graph_node(graph, l)))
        if (statement_has_continue(graph, {l.m, s}, *brk))
            return false;
    return true;
}

bool every_handler_settles(CheckerCtx& ctx, SymId name, GNode t) {
    const NodeList handlers = node_lookup::graph_node(ctx.graph, t).as<nodes::Try>().handlers;
    for (NodeId h : handlers)
        if (!block_settles_name(ctx, name, {t.m, h}))
            return false;
    return true;
}

// Rule 7: definitions made in except blocks.
Defs uncertain_in_handlers(CheckerCtx& ctx, GNode use, GNode use_stmt, SymId name, const Defs& d) {
    const ModuleGraph& graph = ctx.graph;
    const std::optional<GNode> r = node_lookup::node_parent(graph, use_stmt);
    Defs q;
    for (GNode def : d) {
        const GNode s = statement_of_node(graph, def);
        auto h =
            nearest_ancestor(graph, s, [](NodeKind k) { return k == NodeKind::ExceptHandler; });
        if (!h || node_within(graph, h->first, use))
            continue;
        const std::optional<GNode> t = node_lookup::node_parent(graph, h->first);
        if (!kind_is(graph, t, NodeKind::Try))
            continue;
        const nodes::Try tr = node_lookup::graph_node(graph, *t).as<nodes::Try>();
        const bool try_returns = body_has_direct(graph, t->m, tr.body, NodeKind::Return);
        const bool else_returns = body_has_direct(graph, t->m, tr.orelse, NodeKind::Return);
        const bool else_continues = body_has_direct(graph, t->m, tr.orelse, NodeKind::Continue);
        const std::optional<GNode> tparent = node_lookup::node_parent(graph, *t);
        const bool use_below_tparent = tparent && node_within(graph, *tparent, use_stmt);
        // When the `else` block continues the loop, a statement after the try is reached in that
        // pass only by way of a handler.
        if (else_continues && r && is_loop_kind(kind_of(graph, *r)) && use_below_tparent)
            continue;
        // When the try body or its `else` leaves, the code after the try is reached through the
        // handlers, so the definition holds if each handler settles the name.
        if (try_returns || else_returns || orelse_exits(ctx, t->m, tr.orelse)) {
            // A `finally` block runs even after a `return` in the try body, so a use placed there
            // cannot count on a handler having run.
            bool in_final_or_else = false;
            if (kind_is(graph, r, NodeKind::Try)) {
                const nodes::Try& rt = node_lookup::graph_node(graph, *r).as<nodes::Try>();
                in_final_or_else = use_stmt.m == r->m && (holds(rt.finalbody, use_stmt.n) ||
                                                          holds(rt.orelse, use_stmt.n));
            }
            if (in_final_or_else && use_below_tparent) {
                q.push_back(def);
            } else if (every_handler_settles(ctx, name, *t)) {
                continue;
            }
        }
        if (loop_exit_through_handler(graph, use, *t))
            continue;
        q.push_back(def);
    }
    return q;
}

// Rule 8: definitions in a try body seen from its `finally` block.
Defs uncertain_from_finally(CheckerCtx& ctx, GNode use_stmt, SymId name, const Defs& d) {
    const ModuleGraph& graph = ctx.graph;
    auto is_try = [](NodeKind k) { return k == NodeKind::Try; };
    // The pair holds the try and its direct child on the path to the use; that child tells which
    // part of the try the use sits in.
    auto ct = nearest_ancestor(graph, use_stmt, is_try);
    if (!ct ||
        !holds(node_lookup::graph_node(graph, ct->first).as<nodes::Try>().finalbody, ct->second.n))
        return {};
    Defs q;
    for (GNode def : d) {
        auto ot = nearest_ancestor(graph, statement_of_node(graph, def), is_try);
        if (!ot)
            continue;
        const nodes::Try otr = node_lookup::graph_node(graph, ot->first).as<nodes::Try>();
        if (!holds(otr.body, ot->second.n))
            continue;
        // The definition's try may be a different one, provided that the use's try stands in its
        // `finally` block.
        if (ot->first != ct->first) {
            bool encloses = false;
            for (NodeId f : otr.finalbody)
                encloses = encloses || GNode{ot->first.m, f} == ct->first ||
                           node_within(graph, {ot->first.m, f}, ct->first);
            if (!encloses)
                continue;
        }
        // `try: x = open(p)` with `finally: x.close()` leaves `x` in doubt, since `open` can raise
        // before the binding. The emptiness test is needed because every_handler_settles gives
        // true for a try without handlers.
        if (!otr.handlers.empty() && every_handler_settles(ctx, name, ot->first))
            continue;
        q.push_back(def);
    }
    return q;
}

// Rule 9: definitions in a try body seen from one of its handlers.
Defs uncertain_from_handler(const ModuleGraph& graph, GNode use_stmt, const Defs& d) {
    auto h =
        nearest_ancestor(graph, use_stmt, [](NodeKind k) { return k == NodeKind::ExceptHandler; });
    if (!h)
        return {};
    const GNode handler = h->first;
    Defs q;
    for (GNode def : d) {
        const GNode s = statement_of_node(graph, def);
        // `except E as x` binds the name as the handler is entered, so a use in its body can rely
        // on it.
        if (s == handler)
            continue;
        auto ot = nearest_ancestor(graph, s, [](NodeKind k) { return k == NodeKind::Try; });
        if (!ot)
            continue;
        const nodes::Try otr = node_lookup::graph_node(graph, ot->first).as<nodes::Try>();
        if (!holds(otr.body, ot->second.n) || otr.handlers.empty())
            continue;
        // The handler runs because the body raised, possibly before the definition was reached.
        // The loop below applies the same reasoning to a handler nested inside one of this try's
        // handlers.
        if (handler.m == ot->first.m && holds(otr.handlers, handler.n)) {
            q.push_back(def);
            continue;
        }
        for (NodeId oh : otr.handlers)
            if (node_within(graph, {ot->first.m, oh}, handler)) {
                q.push_back(def);
                break;
            }
    }
    return q;
}

// Reads only the statements directly in the function body, so a `nonlocal` nested in an `if` is
// not collected. For a name declared twice the earlier position is kept.
FirstNonlocals first_nonlocals(const ModuleGraph& graph, GNode function) {
    FirstNonlocals first;
    for (NodeId s : node_lookup::graph_node(graph, function).as<nodes::FunctionDef>().body) {
        const Node& st = node_lookup::graph_node(graph, {function.m, s});
        if (st.kind != NodeKind::Nonlocal)
            continue;
        const NodePosition position = node_lookup::graph_position(graph, {function.m, s});
        const SourcePosition at{position.lineno, position.col_offset};
        for (Atom a : st.as<nodes::Names>().names) {
            auto [it, added] = first.try_emplace(atom_sym(graph, function.m, a), at);
            if (!added)
                it->second = std::min(it->second, at);
        }
    }
    return first;
}

bool is_comprehension_expr_kind(NodeKind k) {
    return is_comprehension_scope_kind(k);
}

} // namespace

// An empty list and nullopt differ: nullopt means that this scope has no definition that could
// serve the use, while an empty list can mean that definitions were found and the filters took
// them all.
std::optional<std::vector<GNode>> filter_scope_definitions(VariablesState& state, std::size_t index,
                                                           CheckerCtx& ctx, GNode use) {
    ScopeRecord& record = state.scopes[index];
    const ModuleGraph& graph = ctx.graph;
    const std::optional<SymId> name = node_name_id(graph, use);
    if (!name)
        return std::nullopt;
    std::optional<Defs> d;
    // This is a copy; erasing from it leaves the pending definitions in the record as they are.
    if (auto it = record.pending_names.find(*name); it != record.pending_names.end())
        d = it->second;
    const GNode use_stmt = statement_of_node(graph, use);
    const std::optional<GNode> p = node_lookup::node_parent(graph, use);

    // In `x = x` the right side is read before the target is bound, so the statement's own binding
    // cannot serve the use and the result becomes nullopt.
    if (d && !d->empty() && kind_is(graph, p, NodeKind::Assign) &&
        node_lookup::node_parent(graph, d->front()) == p) {
        const IdList& targets = node_lookup::graph_node(graph, *p).as<nodes::Assign>().targets;
        const GNode first{p->m, targets.empty() ? p->n : targets.front()};
        if (!targets.empty() && kind_of(graph, first) == NodeKind::AssignName &&
            node_name_id(graph, first) == name)
            d.reset();
    }
    if (d && !d->empty() && p &&
        (kind_of(graph, *p) == NodeKind::For || kind_of(graph, *p) == NodeKind::AsyncFor)) {
        const nodes::For& f = node_lookup::graph_node(graph, *p).as<nodes::For>();
        const GNode target{p->m, f.target};
        // `for x in x:` likewise evaluates the iterable first. Only the loop's own target goes;
        // other definitions stay, and a list emptied here turns into nullopt.
        if (GNode{p->m, f.iter} == use && std::find(d->begin(), d->end(), target) != d->end()) {
            std::erase(*d, target);
            if (d->empty())
                d.reset();
        }
    }
    const GNode frame = frame_of_node(graph, use);
    // After `nonlocal x` the name belongs to an enclosing function, so the rules below are skipped
    // and the list goes back as it stands.
    if (declared_nonlocal_before(state, graph, use, frame))
        return d;
    if (auto c = nearest_ancestor(graph, use, is_comprehension_expr_kind);
        c && node_within(graph, frame, c->first))
        return d;
    // Python deletes the name of `except E as e` when the handler ends, so outside it that binding
    // is gone. It is dropped without an entry in uncertain_used_names, and the list may end up
    // empty rather than nullopt.
    if (d && !d->empty())
        std::erase_if(*d, [&](GNode def) {
            const GNode s = statement_of_node(graph, def);
            return kind_of(graph, s) == NodeKind::ExceptHandler && !node_within(graph, s, use);
        });
    // The rule finishes its own list before settle_uncertain erases from d, so no rule walks a
    // list that is being changed. A definition moved by one rule is not judged by the next.
    if (d && !d->empty())
        settle_uncertain(record, *name, uncertain_under_if(record, ctx, use, *name, *d), *d);
    if (d && !d->empty())
        settle_uncertain(record, *name, uncertain_in_handlers(ctx, use, use_stmt, *name, *d), *d);
    if (d && !d->empty())
        settle_uncertain(record, *name, uncertain_from_finally(ctx, use_stmt, *name, *d), *d);
    if (d && !d->empty())
        settle_uncertain(record, *name, uncertain_from_handler(graph, use_stmt, *d), *d);
    return d;
}

// Answers from the shape of the statement alone and compares no names. Apart from the kinds that
// return at once, it looks for conditional expressions in fixed places of the statement's value.
bool may_read_own_binding(const ModuleGraph& graph, GNode s) {
    const Node& node = node_lookup::graph_node(graph, s);
    std::optional<NodeId> value;
    switch (node.kind) {
    case NodeKind::Match:
        for (NodeId c : node.as<nodes::Match>().cases) {
            const Node& mc = node_lookup::graph_node(graph, {s.m, c});
            if (mc.kind == NodeKind::MatchCase && mc.as<nodes::MatchCase>().guard)
                return true;
        }
        return false;
    case NodeKind::TypeAlias:
    case NodeKind::IfExp:
        return true;
    case NodeKind::Return:
        value = node.as<nodes::OptValue>().value;
        break;
    case NodeKind::AnnAssign:
        value = node.as<nodes::AnnAssign>().value;
        break;
    case NodeKind::Assign:
        value = node.as<nodes::Assign>().value;
        break;
    case NodeKind::AugAssign:
        value = node.as<nodes::AugAssign>().value;
        break;
    case NodeKind::Expr:
        value = node.as<nodes::Value>().value;
        break;
    default:
        return false;
    }
    if (!value)
        return false;
    const GNode v{s.m, *value};
    auto is_ifexp = [&](NodeId id) { return kind_of(graph, {s.m, id}) == NodeKind::IfExp; };
    const Node& vn = node_lookup::graph_node(graph, v);
    switch (vn.kind) {
    case NodeKind::IfExp:
        return true;
    case NodeKind::Lambda:
        return is_ifexp(vn.as<nodes::Lambda>().body);
    case NodeKind::Dict:
        for (const nodes::DictItem& item : vn.as<nodes::Dict>().items)
            if (is_ifexp(item.key) || is_ifexp(item.value))
                return true;
        return false;
    // One level only: the element of `x = [a if c else b]` is a conditional expression, but that
    // of `x = [[a if c else b]]` is a list, which gives false.
    case NodeKind::Set:
    case NodeKind::List:
    case NodeKind::Tuple:
        return std::any_of(vn.as<nodes::Elts>().elts.begin(), vn.as<nodes::Elts>().elts.end(),
                           is_ifexp);
    case NodeKind::Call:
        // Nested calls count too, and in each one the keyword values, the positional arguments and
        // the receiver of a method call are tested.
        for (GNode c : node_descendants(graph, v)) {
            const Node& call = node_lookup::graph_node(graph, c);
            if (call.kind != NodeKind::Call)
                continue;
            const auto& cn = call.as<nodes::Call>();
            for (NodeId k : cn.keywords) {
                const Node& kw = node_lookup::graph_node(graph, {c.m, k});
                if (kw.kind == NodeKind::Keyword && is_ifexp(kw.as<nodes::Keyword>().value))
                    return true;
            }
            if (std::any_of(cn.args.begin(), cn.args.end(), is_ifexp))
                return true;
            const Node& f = node_lookup::graph_node(graph, {c.m, cn.func});
            if (f.kind == NodeKind::Attribute && is_ifexp(f.as<nodes::Attribute>().value))
                return true;
        }
        return false;
    default:
        return false;
    }
}

bool lies_in_loop_body(const ModuleGraph& graph, GNode node, GNode loop) {
    const Node& l = node_lookup::graph_node(graph, loop);
    if (!is_loop_kind(l.kind))
        return false;
    return in_statements(graph, loop_body(l), loop.m, node);
}

bool statement_has_continue(const ModuleGraph& graph, GNode s, GNode break_node) {
    const Tree& tree = module_tree(graph, s.m);
    // The walk reports false once the visitor stops it, hence the negation. Nested loops are
    // skipped because a `continue` in their body belongs to them and does not end a pass of the
    // loop being examined.
    return !walk_subtree(tree, s.n, [&](NodeId at) {
        if (GNode{s.m, at} == break_node)
            return WalkStep::Skip;
        const NodeKind k = tree.node(at).kind;
        if (k == NodeKind::Continue)
            return WalkStep::Stop;
        return is_loop_kind(k) ? WalkStep::Skip : WalkStep::Descend;
    });
}

bool declared_nonlocal_before(VariablesState& state, const ModuleGraph& graph, GNode use,
                              GNode frame) {
    // first_nonlocals reads the node as a FunctionDef, so other frames must be turned away first.
    if (!is_function(graph, frame))
        return false;
    const std::optional<SymId> name = node_name_id(graph, use);
    if (!name)
        return false;
    // Each function body is scanned once and its positions stay in the state, keyed by frame;
    // later uses only look up the name.
    auto memo = state.first_nonlocals_memo.find(frame);
    if (memo == state.first_nonlocals_memo.end())
        memo = state.first_nonlocals_memo.emplace(frame, first_nonlocals(graph, frame)).first;
    const auto first = memo->second.find(*name);
    if (first == memo->second.end())
        return false;
    const NodePosition u = node_lookup::graph_position(graph, use);
    return first->second < SourcePosition{u.lineno, u.col_offset};
}

} // namespace vexorin
