/*
 * Turns syntax tree nodes back into Python source text. One recursive method switches on the node
 * kind and builds the text from that of the children; where an operator might need parentheses,
 * the child goes through a precedence test first. The layout is normalised, not copied from the
 * original source, so spacing, quotes and redundant parentheses can differ. The public functions
 * at the end wrap the renderer for one module's tree or expose the precedence values it uses.
 */
#include "pycheckers/common/source_text.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "pyast/pyrepr.h"
#include "pyast/unicode.h"
#include "pycheckers/common/code_points.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

// A higher value binds tighter. Kinds not listed count as Atom, so names, calls and displays get
// no parentheses from the operand test.
Precedence precedence_of(const Node& n) {
    switch (n.kind) {
    case NodeKind::Lambda:
        return Precedence::Lambda;
    case NodeKind::IfExp:
        return Precedence::IfExp;
    case NodeKind::BoolOp:
        return precedence(n.as<nodes::BoolOp>().op);
    case NodeKind::UnaryOp:
        return precedence(n.as<nodes::UnaryOp>().op);
    case NodeKind::Compare:
        return Precedence::Compare;
    case NodeKind::BinOp:
        return precedence(n.as<nodes::BinOp>().op);
    case NodeKind::Await:
        return Precedence::Await;
    default:
        return Precedence::Atom;
    }
}

// Tells on which side a child of equal precedence may stand bare. `**` groups to the right, so
// `a**b**c` needs no parentheses but `(a**b)**c` does.
bool left_associative(const Node& n) {
    if (n.kind == NodeKind::IfExp)
        return false;
    return !(n.kind == NodeKind::BinOp && n.as<nodes::BinOp>().op == BinOpKind::Pow);
}

// The pieces joined, without the temporaries of a chain of `+`.
std::string cat(std::initializer_list<std::string_view> parts) {
    // Callers pass views of temporary strings, which live until the end of the calling expression,
    // so the pieces must be copied into the result before returning.
    std::size_t size = 0;
    for (std::string_view p : parts)
        size += p.size();
    std::string out;
    out.reserve(size);
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

std::string paren(std::string text) {
    text.insert(text.begin(), '(');
    text.push_back(')');
    return text;
}

// Renders nodes of a single tree, which it holds by reference: the tree must outlive it, and the
// ids passed in must belong to that tree. It has no other state, so one renderer can serve many
// nodes.
class Renderer {
  public:
    explicit Renderer(const Tree& tree) : tree_(tree) {}

    std::string text(NodeId id) const;
    std::string operand(NodeId parent, NodeId child, bool left) const {
        const Node& p = tree_.node(parent);
        const Node& c = tree_.node(child);
        const Precedence pp = precedence_of(p), cp = precedence_of(c);
        std::string t = text(child);
        // With equal precedence the side decides. In `a - (b - c)` the child is on the right of a
        // left-associative parent, so it keeps its parentheses; in `(a - b) - c` it is on the left
        // and they are dropped.
        const bool bare = cp > pp || (cp == pp && left == left_associative(p));
        return bare ? t : paren(std::move(t));
    }

  private:
    std::string_view atom(Atom a) const { return atom_view(tree_, a); }
    std::string joined(std::string_view sep, std::span<const NodeId> ids) const {
        std::string out;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (k)
                out += sep;
            out += text(ids[k]);
        }
        return out;
    }
    std::string aliases(const std::vector<nodes::Alias>& names) const {
        std::string out;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k)
                out += ", ";
            out += atom(names[k].name);
            if (names[k].asname)
                out.append(" as ").append(atom(*names[k].asname));
        }
        return out;
    }
    // Shared by the four comprehension kinds, which differ in brackets and head. Each generator
    // clause brings its own `for`, so a space is enough between them: `[x for x in a for y in b]`.
    std::string comprehension(std::string open, std::string head, std::span<const NodeId> gens,
                              std::string_view close) const {
        open += head;
        for (NodeId g : gens)
            open.append(" ").append(text(g));
        open += close;
        return open;
    }
    std::string attribute(NodeId id, const nodes::Attribute& a) const;
    std::string subscript(NodeId id, const nodes::Subscript& s) const;
    std::string lambda(const nodes::Lambda& l) const;
    std::string formatted_value(const nodes::FormattedValue& f) const;
    std::string joined_str(const nodes::JoinedStr& j) const;
    // The fallback for kinds without a case in the switch: the children's texts with spaces
    // between them, which need not be valid Python.
    std::string generic(NodeId id) const {
        const ChildIds children = node_child_ids(tree_, id);
        return joined(" ", {children.begin(), children.size()});
    }

    const Tree& tree_;
};

std::string Renderer::attribute(NodeId id, const nodes::Attribute& a) const {
    std::string v = operand(id, a.value, true);
    // Only a text made entirely of digits is wrapped: `1` becomes `(1).real`, while `1.5` already
    // has its point and stays bare.
    if (!v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        v = paren(std::move(v)); // 1.real would read as a float literal
    return cat({v, ".", atom(a.attrname)});
}

std::string Renderer::subscript(NodeId id, const nodes::Subscript& s) const {
    std::string slice = text(s.slice);
    const Node& sn = tree_.node(s.slice);
    // `d[(1, 2)]` is written `d[1, 2]`, as the parentheses are optional inside a subscript. An
    // empty tuple keeps them, because `d[]` would be a syntax error.
    if (sn.kind == NodeKind::Tuple && !sn.as<nodes::Elts>().elts.empty() && slice.size() > 1 &&
        slice.front() == '(' && slice.back() == ')')
        slice = slice.substr(1, slice.size() - 2);
    return cat({operand(id, s.value, true), "[", slice, "]"});
}

std::string Renderer::lambda(const nodes::Lambda& l) const {
    std::vector<std::string> names;
    const Node& args = tree_.node(l.args);
    if (args.kind == NodeKind::Arguments) {
        const auto& a = args.as<nodes::Arguments>();
        for (const IdList* list : {&a.posonlyargs, &a.args, &a.kwonlyargs})
            for (NodeId p : *list)
                if (tree_.node(p).kind == NodeKind::AssignName)
                    names.emplace_back(atom(tree_.node(p).as<nodes::Name>().name));
    }
    // The space is part of the prefix only when there are names, so a lambda without any reads
    // `lambda: x`.
    std::string out = names.empty() ? "lambda" : "lambda ";
    for (std::size_t k = 0; k < names.size(); ++k)
        out.append(k ? ", " : "").append(names[k]);
    return cat({out, ": ", text(l.body)});
}

std::string Renderer::formatted_value(const nodes::FormattedValue& f) const {
    std::string out = cat({"{", text(f.value)});
    const std::int32_t conv = f.conversion;
    // A conversion is stored as a character code: 114 writes `!r`. A negative code writes nothing,
    // and surrogates and values past the Unicode range are left out because they have no valid
    // UTF-8 form.
    if (conv >= 0 && conv < 0x110000 && !(conv >= 0xD800 && conv <= 0xDFFF)) {
        out += "!";
        unicode::append_utf8(out, static_cast<char32_t>(conv));
    }
    if (f.format_spec) {
        // The spec is written as an f-string of its own; its body is what lies between
        // the "f" and opening quote and the closing quote.
        const std::u32string spec = code_points_of(text(*f.format_spec));
        out += ":";
        // The spec `.2f` comes back as `f'.2f'`, six code points; skipping two and taking 6 - 3 =
        // 3 leaves `.2f`. An empty spec has exactly three and yields nothing after the colon.
        if (spec.size() >= 3)
            out += string_from_code_points(std::u32string_view(spec).substr(2, spec.size() - 3));
    }
    return out + "}";
}

std::string Renderer::joined_str(const nodes::JoinedStr& j) const {
    std::string body;
    for (NodeId v : j.values) {
        const Node& n = tree_.node(v);
        const auto* c = n.kind == NodeKind::Const ? &n.as<nodes::Const>().value : nullptr;
        const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr;
        // Values that are not string constants, such as replacement fields, go in as rendered;
        // their braces are syntax and must not be doubled.
        if (!s) {
            body += text(v);
            continue;
        }
        // The repr supplies the escapes for newlines and the like, and its own quotes are cut off
        // because the quote for the whole string is chosen below.
        const std::string repr = python_str_repr(s->utf8);
        for (char ch : std::string_view(repr).substr(1, repr.size() - 2)) {
            body += ch;
            // A literal brace has to be doubled in an f-string, or it would open or close a field:
            // the text `{a}` is written `{{a}}`.
            if (ch == '{' || ch == '}')
                body += ch;
        }
    }
    std::string_view quote = "'";
    // Takes the first quote style that does not occur in the body, so a field holding `d['k']`
    // leads to double quotes. If all four occur, the single quote stays.
    for (std::string_view q : {"'", "\"", "'''", "\"\"\""})
        if (body.find(q) == std::string::npos) {
            quote = q;
            break;
        }
    std::string out = "f";
    out.append(quote).append(body).append(quote);
    return out;
}

// Dispatches on the node kind and calls itself for the children, so the recursion goes as deep as
// the expression is nested. Kinds that share a payload type, such as Name, AssignName and DelName,
// share a case.
std::string Renderer::text(NodeId id) const {
    const Node& n = tree_.node(id);
    switch (n.kind) {
    case NodeKind::Name:
    case NodeKind::AssignName:
    case NodeKind::DelName:
        return std::string(atom(n.as<nodes::Name>().name));
    case NodeKind::Const: {
        const ConstValue& c = n.as<nodes::Const>().value;
        // Inside an expression the literal is spelled `...`, while const_source_text gives the
        // name `Ellipsis` for the same constant.
        return std::holds_alternative<ConstValue::EllipsisT>(c.data) ? "..." : const_source_text(c);
    }
    case NodeKind::Attribute:
    case NodeKind::AssignAttr:
        return attribute(id, n.as<nodes::Attribute>());
    case NodeKind::Subscript:
        return subscript(id, n.as<nodes::Subscript>());
    case NodeKind::Starred:
        return cat({"*", text(n.as<nodes::Starred>().value)});
    case NodeKind::Slice: {
        const auto& s = n.as<nodes::Slice>();
        // A missing bound becomes empty text, while the first colon is always written: `x[1::2]`
        // builds `1:` and then adds `:2`. Without a step there is no second colon.
        auto part = [&](const OptNodeId& p) { return p ? text(*p) : std::string(); };
        std::string out = cat({part(s.lower), ":", part(s.upper)});
        return s.step ? cat({out, ":", text(*s.step)}) : out;
    }
    case NodeKind::Call: {
        const auto& c = n.as<nodes::Call>();
        std::string args = joined(", ", c.args);
        // The two lists are joined separately, so the comma between them is added only when
        // neither is empty.
        if (!c.args.empty() && !c.keywords.empty())
            args += ", ";
        return cat({text(c.func), "(", args, joined(", ", c.keywords), ")"});
    }
    case NodeKind::Keyword: {
        const auto& k = n.as<nodes::Keyword>();
        // A keyword without a name stands for unpacking, as in `f(**options)`.
        return k.arg ? cat({atom(*k.arg), "=", text(k.value)}) : cat({"**", text(k.value)});
    }
    case NodeKind::List:
        return cat({"[", joined(", ", n.as<nodes::Elts>().elts), "]"});
    case NodeKind::Tuple: {
        const IdList& elts = n.as<nodes::Elts>().elts;
        // A single element needs the trailing comma to remain a tuple, giving `(1, )`; an empty
        // tuple comes out as `()`.
        return elts.size() == 1 ? cat({"(", text(elts[0]), ", )"}) : paren(joined(", ", elts));
    }
    case NodeKind::Set:
        return cat({"{", joined(", ", n.as<nodes::Elts>().elts), "}"});
    case NodeKind::Dict: {
        std::string out = "{";
        const auto& items = n.as<nodes::Dict>().items;
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (k)
                out += ", ";
            // An unpacked mapping such as `{**a}` is stored as an item whose key is a DictUnpack
            // marker, so the value alone is rendered.
            if (tree_.node(items[k].key).kind == NodeKind::DictUnpack)
                out.append("**").append(text(items[k].value));
            else
                out.append(cat({text(items[k].key), ": ", text(items[k].value)}));
        }
        return out + "}";
    }
    case NodeKind::ListComp:
        return comprehension("[", text(n.as<nodes::Comp>().elt), n.as<nodes::Comp>().generators,
                             "]");
    case NodeKind::SetComp:
        return comprehension("{", text(n.as<nodes::Comp>().elt), n.as<nodes::Comp>().generators,
                             "}");
    case NodeKind::GeneratorExp:
        return comprehension("(", text(n.as<nodes::Comp>().elt), n.as<nodes::Comp>().generators,
                             ")");
    case NodeKind::DictComp: {
        const auto& d = n.as<nodes::DictComp>();
        return comprehension("{", cat({text(d.key), ": ", text(d.value)}), d.generators, "}");
    }
    case NodeKind::Comprehension: {
        const auto& c = n.as<nodes::Comprehension>();
        std::string out = c.is_async ? "async for " : "for ";
        out.append(cat({text(c.target), " in ", text(c.iter)}));
        for (NodeId cond : c.ifs)
            out.append(" if ").append(text(cond));
        return out;
    }
    case NodeKind::BoolOp: {
        const auto& b = n.as<nodes::BoolOp>();
        std::string out;
        // Each value is passed as a left operand, so a nested operation of equal precedence stays
        // bare. Grouping does not change the result of a chain of one such operator.
        for (std::size_t k = 0; k < b.values.size(); ++k)
            out.append(k ? cat({" ", op_text(b.op), " "}) : std::string())
                .append(operand(id, b.values[k], true));
        return out;
    }
    case NodeKind::BinOp: {
        const auto& b = n.as<nodes::BinOp>();
        const std::string_view op = op_text(b.op);
        // Power is written tight, as `a**b`, and the other operators with a space on both sides.
        const std::string sep = b.op == BinOpKind::Pow ? std::string(op) : cat({" ", op, " "});
        return operand(id, b.left, true) + sep + operand(id, b.right, false);
    }
    case NodeKind::UnaryOp: {
        const auto& u = n.as<nodes::UnaryOp>();
        // `not` is a word: a space keeps it apart from its operand.
        return cat({u.op == UnaryOpKind::Not ? std::string_view("not ") : op_text(u.op),
                    operand(id, u.operand, true)});
    }
    case NodeKind::Compare: {
        const auto& c = n.as<nodes::Compare>();
        std::string out = operand(id, c.left, true);
        // Comparators are passed as right operands, so a comparison nested there keeps its
        // parentheses: `a < (b < c)` must not turn into the chain `a < b < c`.
        for (const auto& e : c.ops)
            out.append(cat({" ", op_text(e.op), " ", operand(id, e.comparator, false)}));
        return out;
    }
    case NodeKind::IfExp: {
        const auto& e = n.as<nodes::IfExp>();
        return cat({text(e.body), " if ", text(e.test), " else ", text(e.orelse)});
    }
    case NodeKind::NamedExpr: {
        const auto& e = n.as<nodes::NamedExpr>();
        // The parentheses are written here because this kind ranks as Atom, so the operand test
        // would add none.
        return cat({"(", text(e.target), " := ", text(e.value), ")"});
    }
    case NodeKind::Lambda:
        return lambda(n.as<nodes::Lambda>());
    case NodeKind::Await:
        return cat({"await ", text(n.as<nodes::Value>().value)});
    case NodeKind::Yield: {
        const auto& y = n.as<nodes::OptValue>();
        return y.value ? cat({"yield ", text(*y.value)}) : "yield";
    }
    case NodeKind::YieldFrom:
        return cat({"yield from ", text(n.as<nodes::Value>().value)});
    case NodeKind::FormattedValue:
        return formatted_value(n.as<nodes::FormattedValue>());
    case NodeKind::JoinedStr:
        return joined_str(n.as<nodes::JoinedStr>());
    case NodeKind::Import:
        return cat({"import ", aliases(n.as<nodes::Import>().names)});
    case NodeKind::ImportFrom: {
        const auto& i = n.as<nodes::ImportFrom>();
        // The level gives the number of leading dots: level 2 with module `pkg` reads `from ..pkg
        // import`, and an absent level adds none.
        return cat({"from ", std::string(i.level.value_or(0), '.'), atom(i.modname), " import ",
                    aliases(i.names)});
    }
    case NodeKind::Raise: {
        const auto& r = n.as<nodes::Raise>();
        // A bare `raise` returns before the cause is looked at, since `from` needs an exception in
        // front of it.
        if (!r.exc)
            return "raise";
        std::string out = cat({"raise ", text(*r.exc)});
        return r.cause ? cat({out, " from ", text(*r.cause)}) : out;
    }
    default:
        return generic(id);
    }
}

} // namespace

std::string node_source_text(const ModuleGraph& graph, GNode node) {
    return Renderer(module_tree(graph, node.m)).text(node.n);
}

std::string const_source_text(const ConstValue& value) {
    if (std::holds_alternative<ConstValue::EllipsisT>(value.data))
        return "Ellipsis";
    return const_repr(value);
}

// Both ids are looked up in the parent's module tree and the child's module is not read, so the
// two nodes must come from the same module.
std::string operand_source_text(const ModuleGraph& graph, GNode parent, GNode child, bool left) {
    return Renderer(module_tree(graph, parent.m)).operand(parent.n, child.n, left);
}

// The number comes from the same enumeration as that of node_precedence, so a caller may compare
// the two directly.
int boolop_precedence(BoolOpKind op) {
    return static_cast<int>(precedence(op));
}

int node_precedence(const ModuleGraph& graph, GNode node) {
    return static_cast<int>(precedence_of(graph_node(graph, node)));
}

} // namespace vexorin
