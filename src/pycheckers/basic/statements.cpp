// Statements and literals that do nothing or read wrongly: pointless expression
// statements, loop else clauses no break can skip, needless pass, with items that
// look like a tuple, asserts on tuples and strings, repeated dict keys and set values.
#include <string>

#include "pyast/pyrepr.h"
#include "pyast/unicode.h"
#include "pyast/utf8.h"
#include "pycheckers/basic/warnings.h"
#include "pycheckers/common/const_keys.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/msgtext.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

namespace {

// Checks statements and literals one node at a time: each check receives a node id from the module
// being walked and, apart from the one for pass, first leaves if the node is of another kind.
// Decisions rest on the shape of the syntax tree, and inference is asked only about a call
// statement whose callee name starts with a capital. The helpers in the unnamed namespace answer
// the tree questions, such as which loop a break leaves. Results go out as messages through the
// checker context; the checks keep nothing between calls and rely on no order among themselves.
bool is_upper_initial(std::string_view name) {
    if (name.empty())
        return false;
    const char32_t c = code_point_at(name, 0).cp;
    // Letters of category Lu, and the Roman numerals that Python also calls upper case.
    return unicode::general_category(c) == unicode::Category::Lu || (c >= 0x2160 && c <= 0x216F);
}

// Accepts a string that directly follows an assignment, an annotated assignment or a type alias,
// as in `x = 1` and then `"""Doc of x."""`. This holds at module level, in a class body and in
// `__init__`, where attributes are usually set; in other functions the string counts as pointless.
bool is_attribute_docstring(const ModuleGraph& graph, GNode expr, GNode value) {
    const GNode scope = node_scope(graph, value);
    const Node& s = graph_node(graph, scope);
    switch (s.kind) {
    case NodeKind::Module:
    case NodeKind::ClassDef:
        break;
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        if (node_name_view(graph, scope) != "__init__")
            return false;
        break;
    default:
        return false;
    }
    // The first statement of a block has no previous sibling, so a string there is not accepted by
    // this test.
    std::optional<GNode> prev = previous_sibling_statement(graph, expr);
    if (!prev || node_scope(graph, *prev) != scope)
        return false;
    NodeKind k = graph_node(graph, *prev).kind;
    return k == NodeKind::Assign || k == NodeKind::AnnAssign || k == NodeKind::TypeAlias;
}

bool subtree_has_call(const ModuleGraph& graph, GNode node) {
    for (GNode d : node_descendants(graph, node))
        if (graph_node(graph, d).kind == NodeKind::Call)
            return true;
    return false;
}

// For a dotted callee only the last part counts: `pkg.Error()` gives `Error`. Callees of other
// shapes, such as the outer call in `f()()`, have no name and give nullopt.
std::optional<std::string> callee_name(const Tree& tree, NodeId callee) {
    const Node& c = tree.node(callee);
    if (c.kind == NodeKind::Attribute)
        return atom_text(tree, c.as<nodes::Attribute>().attrname);
    if (c.kind == NodeKind::Name)
        return atom_text(tree, c.as<nodes::Name>().name);
    return std::nullopt;
}

bool is_loop(NodeKind k) {
    return k == NodeKind::For || k == NodeKind::AsyncFor || k == NodeKind::While;
}

// Null means that the node is not a loop, while a loop without an else gives a pointer to an empty
// list, so callers test both. The pointer refers into the node itself and is good only as long as
// the tree stays unchanged.
const IdList* loop_orelse(const Node& node) {
    if (node.kind == NodeKind::For || node.kind == NodeKind::AsyncFor)
        return &node.as<nodes::For>().orelse;
    if (node.kind == NodeKind::While)
        return &node.as<nodes::Branch>().orelse;
    return nullptr;
}

// The loop's subtree without the bodies of functions and classes defined in it.
std::vector<GNode> loop_subtree(const ModuleGraph& graph, GNode loop) {
    std::vector<GNode> out;
    const Tree& tree = module_tree(graph, loop.m);
    // Skip drops the whole definition, since a break inside it can belong only to loops of its
    // own. The loop passed in is itself part of the result.
    walk_subtree(tree, loop.n, [&](NodeId at) {
        const NodeKind k = tree.node(at).kind;
        if (at != loop.n && (k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef ||
                             k == NodeKind::ClassDef))
            return WalkStep::Skip;
        out.push_back({loop.m, at});
        return WalkStep::Descend;
    });
    return out;
}

// Climbs from the break to the nearest loop that holds it outside its else clause. `child` is the
// node one step below the candidate, which shows through which part of the loop the climb came. In
// `for a in x:` holding `for b in y: ... else: break`, the break sits in the else of the `b` loop,
// so the result is the `a` loop.
std::optional<GNode> loop_of_break(const ModuleGraph& graph, GNode brk) {
    GNode child = brk;
    std::optional<GNode> candidate = node_parent(graph, brk);
    while (candidate) {
        const Node& c = graph_node(graph, *candidate);
        const IdList* orelse = loop_orelse(c);
        // Node ids are compared only after the modules are found equal, because an id by itself
        // names a node within one module's tree.
        bool in_else = orelse && candidate->m == child.m &&
                       std::find(orelse->begin(), orelse->end(), child.n) != orelse->end();
        if (is_loop(c.kind) && !in_else)
            return candidate;
        child = *candidate;
        candidate = node_parent(graph, *candidate);
    }
    return std::nullopt;
}

} // namespace

// The order of the tests matters: each kind of value that has its own message or is acceptable
// returns before the general messages at the end. A string is judged first, so it is reported even
// as the sole statement of a try body.
void check_expression_statement(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    const GNode expr{m, n};
    const Node& node = graph_node(graph, expr);
    if (node.kind != NodeKind::Expr)
        return;
    const GNode value{m, node.as<nodes::Value>().value};
    const Node& v = graph_node(graph, value);
    std::optional<ConstValue> constant = const_node_value(graph, m, value.n);
    if (constant && std::holds_alternative<ConstValue::Str>(constant->data)) {
        if (!is_attribute_docstring(graph, expr, value))
            report_in_node_module(ctx, msg::pointless_string_statement, expr);
        return;
    }
    if (v.kind == NodeKind::Call) {
        std::optional<std::string> name =
            callee_name(module_tree(graph, m), v.as<nodes::Call>().func);
        // The cheap name test comes before inference, so `run()` is never inferred while
        // `ValueError("x")` is. A call that does not infer to an exception instance is left alone,
        // since it may be made for its effects.
        if (!name || name->empty() || !is_upper_initial(*name))
            return;
        std::optional<Value> inferred = infer_single_value_cached(ctx.graph, ctx.cache, value);
        if (inferred && inferred->kind() == ValueKind::ExceptionInstance)
            report_in_node_module(ctx, msg::pointless_exception_statement, expr);
        return;
    }
    // These expressions suspend the function or hand out a value, so they have an effect even when
    // the result is dropped.
    if (v.kind == NodeKind::Await || v.kind == NodeKind::Yield || v.kind == NodeKind::YieldFrom)
        return;
    if (std::optional<GNode> parent = node_parent(graph, expr)) {
        const Node& p = graph_node(graph, *parent);
        // A lone expression in a try body is usually there to see whether it raises, as in `try:
        // obj.attr` with an `except AttributeError`. With a second statement in the body this
        // exemption no longer applies.
        if ((p.kind == NodeKind::Try || p.kind == NodeKind::TryStar) &&
            p.as<nodes::Try>().body.size() == 1 && p.as<nodes::Try>().body.front() == n &&
            parent->m == m)
            return;
    }
    if (constant && std::holds_alternative<ConstValue::EllipsisT>(constant->data))
        return;
    if (v.kind == NodeKind::NamedExpr) {
        report_in_node_module(ctx, msg::named_expr_without_context, expr);
        return;
    }
    // A call somewhere inside may have effects, so `a() and b` is reported as a result not
    // assigned, with its text, while `a == b` is reported as pointless.
    if (subtree_has_call(graph, value))
        report_in_node_module(ctx, msg::expression_not_assigned, expr, {node_text(graph, value)});
    else
        report_in_node_module(ctx, msg::pointless_statement, expr);
}

// Stays silent as soon as one break is found that does not belong to a nested loop. A break in the
// body of a nested loop leaves only that loop, so it cannot skip this loop's else.
void check_useless_else_on_loop(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const ModuleGraph& graph = ctx.graph;
    const GNode loop{m, n};
    const IdList* orelse = loop_orelse(graph_node(graph, loop));
    if (!orelse || orelse->empty())
        return;
    const NodeId first_else = orelse->front();
    std::vector<GNode> inner;
    std::vector<GNode> breaks;
    for (GNode d : loop_subtree(graph, loop)) {
        NodeKind k = graph_node(graph, d).kind;
        // The walk also yields the loop under test, which must stay out of `inner`, or its own
        // breaks would be taken for those of a nested loop.
        if (is_loop(k) && d != loop)
            inner.push_back(d);
        else if (k == NodeKind::Break)
            breaks.push_back(d);
    }
    for (GNode brk : breaks) {
        std::optional<GNode> owner = loop_of_break(graph, brk);
        if (!owner || std::find(inner.begin(), inner.end(), *owner) == inner.end())
            return;
    }
    std::uint32_t line = node_lineno(graph, {m, first_else});
    report(ctx, msg::useless_else_on_loop, line == 0 ? 0 : line - 1, node_col_offset(graph, m, n));
}

// The node's kind is not tested here, so callers must pass a pass statement. It is needless when
// its block has another statement, or when a docstring already serves as the body of the def or
// class.
void check_unnecessary_pass(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
    if (!parent)
        return;
    const Node& p = graph_node(ctx.graph, *parent);
    bool has_doc = false;
    if (p.kind == NodeKind::FunctionDef || p.kind == NodeKind::AsyncFunctionDef)
        has_doc = p.as<nodes::FunctionDef>().doc_node.has_value();
    else if (p.kind == NodeKind::ClassDef)
        has_doc = p.as<nodes::ClassDef>().doc_node.has_value();
    if (containing_block_len(module_tree(ctx.graph, parent->m), parent->n, n) >= 2 || has_doc)
        report_in_node_module(ctx, msg::unnecessary_pass, {m, n});
}

void check_confusing_with(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = module_tree(ctx.graph, m);
    const Node& node = tree.node(n);
    if (node.kind != NodeKind::With)
        return;
    const std::vector<nodes::WithItem> items = node.as<nodes::With>().items;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        const nodes::WithItem& a = items[i];
        const nodes::WithItem& b = items[i + 1];
        // Matches neighbours such as `with a as b, c:`, where `b, c` reads like a tuple target
        // although `c` is a second context manager. A call as the second item is clear enough to
        // be passed over. Each matching pair gives its own message on the same statement.
        if (a.optional_vars && tree.node(*a.optional_vars).kind == NodeKind::AssignName &&
            !b.optional_vars && tree.node(b.context_expr).kind != NodeKind::Call)
            report_in_node_module(ctx, msg::confusing_with_statement, {m, n});
    }
}

void check_assert(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = module_tree(ctx.graph, m);
    const Node& node = tree.node(n);
    if (node.kind != NodeKind::Assert)
        return;
    const NodeId test = node.as<nodes::Assert>().test;
    if (std::optional<ConstValue> c = const_node_value(ctx.graph, m, test)) {
        // An empty string is false, so the assert always fails; a string with content is true, so
        // it never does. Other constants leave without a message.
        if (const auto* s = std::get_if<ConstValue::Str>(&c->data))
            report_in_node_module(ctx, msg::assert_on_string_literal, {m, n},
                                  {s->utf8.empty() ? "always" : "never"});
        return;
    }
    const Node& t = tree.node(test);
    // A tuple with elements is true whatever they hold, so `assert (x, "text")` cannot fail. The
    // empty tuple is false and is left out.
    if (t.kind == NodeKind::Tuple && !t.as<nodes::Elts>().elts.empty())
        report_in_node_module(ctx, msg::assert_on_tuple, {m, n});
}

void check_duplicate_key(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Dict)
        return;
    const std::vector<nodes::DictItem> items = node.as<nodes::Dict>().items;
    ConstKeySet seen;
    for (const nodes::DictItem& item : items) {
        const Node& key = graph_node(ctx.graph, {m, item.key});
        // Constants are compared by value and attributes such as `Color.RED` by their source text.
        // Keys of other kinds leave `entry` empty and are skipped, as their equality cannot be
        // told from the tree.
        std::optional<std::pair<ConstKey, std::string>> entry;
        if (key.kind == NodeKind::Const) {
            const ConstValue& v = key.as<nodes::Const>().value;
            entry.emplace(const_dict_key(v), const_repr(v));
        } else if (key.kind == NodeKind::Attribute) {
            std::string text = node_text(ctx.graph, {m, item.key});
            ConstValue v;
            v.data = ConstValue::Str{text};
            entry.emplace(const_dict_key(v), python_str_repr(text));
        }
        if (!entry)
            continue;
        // Only the first half of the pair is moved from, so the text in the second half is still
        // good for the message. Each repeat reports again: a key written three times gives two
        // messages.
        if (seen.seen_before(std::move(entry->first))) {
            report_in_node_module(ctx, msg::duplicate_key, {m, n}, {as_repr(entry->second)});
        }
    }
}

// Only constant elements take part: `{1, x, 1, x}` gives one message, for the second `1`.
void check_duplicate_value(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Set)
        return;
    const NodeList elts = node.as<nodes::Elts>().elts;
    ConstKeySet seen;
    for (NodeId e : elts) {
        std::optional<ConstValue> v = const_node_value(ctx.graph, m, e);
        if (!v)
            continue;
        if (seen.seen_before(const_dict_key(*v))) {
            report_in_node_module(ctx, msg::duplicate_value, {m, n}, {as_repr(const_repr(*v))});
        }
    }
}

} // namespace vexorin
