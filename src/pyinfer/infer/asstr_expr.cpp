// Expressions, and the precedence rule that decides which operands get parentheses.
#include <algorithm>

#include "pyast/pyrepr.h"
#include "pyinfer/infer/asstr.h"
#include "pyinfer/infer/asstr_kinds.h"

namespace vexorin {

using namespace asstr;

namespace {

// `**` and conditional expressions group from the right; everything else from the left.
bool is_right_associative(const Node& node) {
    // Matters only when render_operand meets a child of the same rank as its parent: true leaves
    // the right child bare, false the left one.
    if (node.kind == NodeKind::IfExp)
        return true;
    return node.kind == NodeKind::BinOp && node.as<nodes::BinOp>().op == BinOpKind::Pow;
}

// The operator with a space on each side.
std::string cat_spaced(std::string_view op) {
    std::string out;
    out.reserve(op.size() + 2);
    out.append(" ").append(op).append(" ");
    return out;
}

// Looks at rendered text, not at the node. "1.5" has a dot and fails, and so does the empty text,
// for which all_of alone would answer true.
bool is_ascii_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string render_attribute(const RenderContext& ctx, ModId m, NodeId n,
                             const nodes::Attribute& a) {
    // An attribute ranks as an atom, so an operator expression as owner gets parentheses, as in
    // "(a + b).c", while a name or call ties on the left side and stays bare.
    std::string owner = render_operand(ctx, m, n, a.value, true);
    // "1.real" would read as a float literal.
    if (is_ascii_digits(owner))
        owner = "(" + owner + ")";
    return owner + "." + atom_text(ctx.graph.tree(m), a.attrname);
}

std::string render_subscript(const RenderContext& ctx, ModId m, NodeId n,
                             const nodes::Subscript& s) {
    std::string slice = render_node_source(ctx, m, s.slice);
    const Node& slice_node = node_at(ctx, m, s.slice);
    // A tuple index loses its own parentheses: "(1, 2)" gives "x[1, 2]" and the one-element "(1,
    // )" gives "x[1, ]". The empty tuple keeps them, since "x[]" is not valid Python. Cutting one
    // character at each end relies on render_tuple wrapping every tuple.
    if (slice_node.kind == NodeKind::Tuple && !slice_node.as<nodes::Elts>().elts.empty())
        slice = strip_outer_chars(slice);
    return render_operand(ctx, m, n, s.value, true) + "[" + slice + "]";
}

std::string render_slice(const RenderContext& ctx, ModId m, const nodes::Slice& s) {
    // The first colon is always written, the second only with a step: no bounds at all give ":",
    // and a lone step of 2 gives "::2".
    std::string text = render_opt(ctx, m, s.lower) + ":" + render_opt(ctx, m, s.upper);
    std::string step = render_opt(ctx, m, s.step);
    if (!step.empty())
        text += ":" + step;
    return text;
}

std::string render_tuple(const RenderContext& ctx, ModId m, std::span<const NodeId> elts) {
    // A single element needs the comma, because "(x)" is only a grouped x. An empty tuple takes
    // the join below and gives "()".
    if (elts.size() == 1)
        return "(" + render_node_source(ctx, m, elts[0]) + ", )";
    return "(" + join_rendered(ctx, m, elts, ", ") + ")";
}

// `yield` needs no parentheses directly under a statement.
std::string parenthesize_yield(const RenderContext& ctx, ModId m, NodeId n, std::string text) {
    // The statement test is a range over the declaration order of NodeKind, so a kind added
    // between FunctionDef and MatchCase would count as a statement here. A yield with no parent
    // gets the parentheses.
    auto parent = parent_kind(ctx, m, n);
    if (parent && *parent >= NodeKind::FunctionDef && *parent <= NodeKind::MatchCase)
        return text;
    return "(" + text + ")";
}

std::string render_comprehension(const RenderContext& ctx, ModId m, const nodes::Comprehension& c) {
    // Gives one `for` clause with its conditions; the comprehension cases of render_expression
    // join several clauses with a space.
    std::string text = c.is_async ? "async for " : "for ";
    text += render_node_source(ctx, m, c.target) + " in " + render_node_source(ctx, m, c.iter);
    return text + render_comprehension_ifs(ctx, m, c.ifs);
}

std::string render_call(const RenderContext& ctx, ModId m, NodeId n, const nodes::Call& c) {
    // Positional arguments are printed before keywords even if the source mixed them: `f(a=1, *b)`
    // gives "f(*b, a=1)". A generator argument brings its own parentheses, as in "sum((x for x in
    // y))".
    std::vector<std::string> args = render_nodes(ctx, m, c.args);
    append_rendered_nodes(ctx, m, c.keywords, args);
    return render_operand(ctx, m, n, c.func, true) + "(" + join(args, ", ") + ")";
}

std::string render_lambda(const RenderContext& ctx, ModId m, const nodes::Lambda& l) {
    std::string args = render_node_source(ctx, m, l.args);
    std::string body = render_node_source(ctx, m, l.body);
    // Without parameters the space after the keyword is dropped, which gives "lambda: 0" and not
    // "lambda : 0".
    if (args.empty())
        return "lambda: " + body;
    return "lambda " + args + ": " + body;
}

} // namespace

unsigned node_precedence(const RenderTrees& graph, ModId m, NodeId n) {
    const Node& node = graph.tree(m).node(n);
    // BoolOp, UnaryOp and BinOp rank by the operator they hold, since `a + b` and `a * b` are the
    // same node kind. Kinds that reach the default keep this starting rank.
    Precedence p = Precedence::Atom;
    switch (node.kind) {
    case NodeKind::Lambda:
        p = Precedence::Lambda;
        break;
    case NodeKind::IfExp:
        p = Precedence::IfExp;
        break;
    case NodeKind::BoolOp:
        p = precedence(node.as<nodes::BoolOp>().op);
        break;
    case NodeKind::UnaryOp:
        p = precedence(node.as<nodes::UnaryOp>().op);
        break;
    case NodeKind::Compare:
        p = Precedence::Compare;
        break;
    case NodeKind::BinOp:
        p = precedence(node.as<nodes::BinOp>().op);
        break;
    case NodeKind::Await:
        p = Precedence::Await;
        break;
    default:
        break;
    }
    return static_cast<unsigned>(p);
}

std::string render_operand(const RenderContext& ctx, ModId m, NodeId parent, NodeId child,
                           bool is_left) {
    unsigned p = node_precedence(ctx.graph, m, parent);
    unsigned c = node_precedence(ctx.graph, m, child);
    std::string text = render_node_source(ctx, m, child);
    bool bare = c > p;
    // Equal ranks are settled by associativity: `a - (b - c)` keeps its right child wrapped, while
    // `(a - b) - c` gives "a - b - c". For `**` the sides swap: `a ** (b ** c)` gives "a**b**c"
    // and `(a ** b) ** c` gives "(a**b)**c".
    if (c == p)
        bare = is_right_associative(node_at(ctx, m, parent)) ? !is_left : is_left;
    return bare ? text : "(" + text + ")";
}

std::string render_boolop_operands(const RenderContext& ctx, ModId m, NodeId boolop) {
    const auto& b = node_at(ctx, m, boolop).as<nodes::BoolOp>();
    const std::string sep = cat_spaced(op_text(b.op));
    std::string text;
    for (std::size_t i = 0; i < b.values.size(); ++i) {
        if (i)
            text += sep;
        // Every operand is passed as a left one, so a nested operation of the same rank stays
        // bare: `a and (b and c)` gives "a and b and c", which has the same value.
        text += render_operand(ctx, m, boolop, b.values[i], true);
    }
    return text;
}

std::string render_compare_tail(const RenderContext& ctx, ModId m, NodeId compare) {
    const auto& c = node_at(ctx, m, compare).as<nodes::Compare>();
    std::string text;
    // The left operand is not part of this text; the Compare case of render_expression puts it and
    // a space in front. Comparators count as right operands, so a comparison nested in one is
    // wrapped: "a < (b < c)".
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
        if (i)
            text += " ";
        text.append(op_text(c.ops[i].op))
            .append(" ")
            .append(render_operand(ctx, m, compare, c.ops[i].comparator, false));
    }
    return text;
}

std::string render_dict_items(const RenderContext& ctx, ModId m,
                              std::span<const nodes::DictItem> items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            text += ", ";
        std::string key = render_node_source(ctx, m, items[i].key);
        std::string value = render_node_source(ctx, m, items[i].value);
        // The key of a `**mapping` entry is a DictUnpack node that renders as "**", so the value
        // follows it directly: "'a': 1, **d". A string key '**' is not mistaken for it, because
        // its repr carries quotes.
        text += key == "**" ? key + value : key + ": " + value;
    }
    return text;
}

std::string render_comprehension_ifs(const RenderContext& ctx, ModId m,
                                     std::span<const NodeId> ifs) {
    std::string text;
    // Each condition brings its own leading space, so an empty list adds nothing to the clause
    // before it.
    for (NodeId cond : ifs)
        text += " if " + render_node_source(ctx, m, cond);
    return text;
}

namespace asstr {

// Picks the template by kind. Operands of unary, binary, boolean, comparison and conditional
// expressions go through render_operand to get their parentheses; elements of displays and
// arguments of calls go straight back to render_node_source. A kind with no case here gives the
// empty text.
std::string render_expression(const RenderContext& ctx, ModId m, NodeId n, const Node& node) {
    const Tree& tree = ctx.graph.tree(m);
    using K = NodeKind;
    switch (node.kind) {
    case K::BoolOp:
        return render_boolop_operands(ctx, m, n);
    case K::NamedExpr: {
        const auto& e = node.as<nodes::NamedExpr>();
        return render_node_source(ctx, m, e.target) + " := " + render_node_source(ctx, m, e.value);
    }
    case K::BinOp: {
        const auto& b = node.as<nodes::BinOp>();
        // `**` is the one binary operator printed without spaces: "a**b" but "a + b".
        const std::string sep =
            b.op == BinOpKind::Pow ? std::string(op_text(b.op)) : cat_spaced(op_text(b.op));
        return render_operand(ctx, m, n, b.left, true) + sep +
               render_operand(ctx, m, n, b.right, false);
    }
    case K::UnaryOp: {
        const auto& u = node.as<nodes::UnaryOp>();
        // `not` is a word: a space keeps it apart from its operand.
        const std::string prefix = u.op == UnaryOpKind::Not ? "not " : std::string(op_text(u.op));
        // The operand is passed as a left one so that it stays bare on a tie: `not not x` does not
        // become "not (not x)".
        return prefix + render_operand(ctx, m, n, u.operand, true);
    }
    case K::Lambda:
        return render_lambda(ctx, m, node.as<nodes::Lambda>());
    case K::IfExp: {
        const auto& e = node.as<nodes::IfExp>();
        // Body and test count as left operands of a right-associative parent, so a nested
        // conditional there is wrapped. In the `else` part it stays bare: "a if b else c if d else
        // e".
        return render_operand(ctx, m, n, e.body, true) + " if " +
               render_operand(ctx, m, n, e.test, true) + " else " +
               render_operand(ctx, m, n, e.orelse, false);
    }
    case K::Dict:
        return "{" + render_dict_items(ctx, m, node.as<nodes::Dict>().items) + "}";
    case K::Set:
        return "{" + join_rendered(ctx, m, node.as<nodes::Elts>().elts, ", ") + "}";
    case K::ListComp:
    case K::SetComp:
    case K::GeneratorExp: {
        const auto& c = node.as<nodes::Comp>();
        std::string inner =
            render_node_source(ctx, m, c.elt) + " " + join_rendered(ctx, m, c.generators, " ");
        if (node.kind == K::ListComp)
            return "[" + inner + "]";
        return node.kind == K::SetComp ? "{" + inner + "}" : "(" + inner + ")";
    }
    case K::DictComp: {
        const auto& c = node.as<nodes::DictComp>();
        return "{" + render_node_source(ctx, m, c.key) + ": " +
               render_node_source(ctx, m, c.value) + " " +
               join_rendered(ctx, m, c.generators, " ") + "}";
    }
    case K::Comprehension:
        return render_comprehension(ctx, m, node.as<nodes::Comprehension>());
    case K::Await:
        return "await " + render_node_source(ctx, m, node.as<nodes::Value>().value);
    case K::Yield: {
        const auto& y = node.as<nodes::OptValue>();
        std::string text = y.value ? "yield " + render_node_source(ctx, m, *y.value) : "yield";
        return parenthesize_yield(ctx, m, n, std::move(text));
    }
    case K::YieldFrom:
        return parenthesize_yield(
            ctx, m, n, "yield from " + render_node_source(ctx, m, node.as<nodes::Value>().value));
    case K::Compare: {
        const auto& c = node.as<nodes::Compare>();
        return render_operand(ctx, m, n, c.left, true) + " " + render_compare_tail(ctx, m, n);
    }
    case K::Call:
        return render_call(ctx, m, n, node.as<nodes::Call>());
    case K::Keyword: {
        const auto& k = node.as<nodes::Keyword>();
        std::string value = render_node_source(ctx, m, k.value);
        // A keyword without a name is a `**mapping` argument.
        return k.arg ? atom_text(tree, *k.arg) + "=" + value : "**" + value;
    }
    case K::Starred:
        return "*" + render_node_source(ctx, m, node.as<nodes::Starred>().value);
    case K::Const:
        return const_repr(node.as<nodes::Const>().value);
    // Reading, assigning and deleting an attribute share one node layout and one text.
    case K::Attribute:
    case K::AssignAttr:
    case K::DelAttr:
        return render_attribute(ctx, m, n, node.as<nodes::Attribute>());
    case K::Subscript:
        return render_subscript(ctx, m, n, node.as<nodes::Subscript>());
    case K::Name:
    case K::AssignName:
    case K::DelName:
        return atom_text(tree, node.as<nodes::Name>().name);
    case K::List:
        return "[" + join_rendered(ctx, m, node.as<nodes::Elts>().elts, ", ") + "]";
    case K::Tuple:
        return render_tuple(ctx, m, node.as<nodes::Elts>().elts);
    case K::Slice:
        return render_slice(ctx, m, node.as<nodes::Slice>());
    case K::DictUnpack:
        // render_dict_items compares the key's text with this exact string, so the two must change
        // together.
        return "**";
    default:
        return {};
    }
}

} // namespace asstr
} // namespace vexorin
