// The renderer's entry points, its dispatch over the node kinds, and the statements
// with their blocks and docstrings.
#include "pyinfer/infer/asstr.h"

#include <algorithm>

#include "pyinfer/infer/asstr_kinds.h"

namespace vexorin {

using namespace asstr;

// Node 0 is the root and has no parent. The tree holds a single module, so m is just passed on
// into the result.
std::optional<GNode> BareTree::node_parent(ModId m, NodeId n) const {
    if (n == 0)
        return std::nullopt;
    return GNode{m, tree_.node(n).parent};
}

std::string node_as_string(const RenderTrees& graph, ModId m, NodeId n) {
    RenderContext ctx{graph, "    "};
    std::string text = render_node_source(ctx, m, n);
    // This swap has to wait until the whole text is built. Until then docstring line breaks are
    // held as kDocstringNewline, so that the enclosing blocks do not see them as line ends and
    // indent what follows.
    std::replace(text.begin(), text.end(), kDocstringNewline, '\n');
    return text;
}

// The outermost call arrives without a path, makes one on its own stack and calls itself again
// with it. Nested renders then share that path through the context pointer, which is how
// render_listed_statement knows which statements are still open. The path dies with the outermost
// call, so the context must not be kept beyond it.
std::string render_node_source(const RenderContext& ctx, ModId m, NodeId n) {
    if (!ctx.path) {
        RenderPath path;
        return render_node_source({ctx.graph, ctx.indent, &path}, m, n);
    }
    return render_kind(ctx, m, n, node_at(ctx, m, n));
}

namespace asstr {

// Picks the renderer family by node kind; the family functions then switch on the kind again. A
// new kind has to be added both here and in the family it is sent to, because the simple and
// compound renderers return empty text for kinds they do not list. The id n is passed along where
// a renderer needs the node's place in the tree and not just its contents, as the except handler
// does to find its parent.
std::string render_kind(const RenderContext& ctx, ModId m, NodeId n, const Node& node) {
    using K = NodeKind;
    switch (node.kind) {
    case K::Module:
        return render_module(ctx, m, node);
    case K::FunctionDef:
    case K::AsyncFunctionDef:
        return render_function(ctx, m, node);
    case K::ClassDef:
        return render_class(ctx, m, node);
    case K::Return:
    case K::Delete:
    case K::Assign:
    case K::AugAssign:
    case K::AnnAssign:
    case K::TypeAlias:
    case K::Raise:
    case K::Assert:
    case K::Import:
    case K::ImportFrom:
    case K::Global:
    case K::Nonlocal:
    case K::Expr:
    case K::Pass:
    case K::Break:
    case K::Continue:
    case K::Decorators:
        return render_simple_statement(ctx, m, node);
    case K::For:
    case K::AsyncFor:
    case K::While:
    case K::If:
    case K::With:
    case K::AsyncWith:
    case K::Match:
    case K::Try:
    case K::TryStar:
    case K::MatchCase:
    case K::ExceptHandler:
        return render_compound_statement(ctx, m, n, node);
    case K::BoolOp:
    case K::NamedExpr:
    case K::BinOp:
    case K::UnaryOp:
    case K::Lambda:
    case K::IfExp:
    case K::Dict:
    case K::Set:
    case K::ListComp:
    case K::SetComp:
    case K::DictComp:
    case K::GeneratorExp:
    case K::Await:
    case K::Yield:
    case K::YieldFrom:
    case K::Compare:
    case K::Call:
    case K::Const:
    case K::Starred:
    case K::Attribute:
    case K::Subscript:
    case K::Name:
    case K::AssignName:
    case K::DelName:
    case K::List:
    case K::Tuple:
    case K::Slice:
    case K::Comprehension:
    case K::Keyword:
    case K::AssignAttr:
    case K::DelAttr:
    case K::DictUnpack:
        return render_expression(ctx, m, n, node);
    case K::FormattedValue:
        return render_formatted_value(ctx, m, node);
    case K::JoinedStr:
        return render_joined_str(ctx, m, node);
    case K::MatchValue:
    case K::MatchSingleton:
    case K::MatchSequence:
    case K::MatchMapping:
    case K::MatchClass:
    case K::MatchStar:
    case K::MatchAs:
    case K::MatchOr:
        return render_pattern(ctx, m, n, node);
    case K::Arguments:
        return render_arguments(ctx, m, n);
    case K::TypeVar:
    case K::ParamSpec:
    case K::TypeVarTuple:
        return render_type_param(ctx, m, node);
    case K::EmptyNode:
    case K::Unknown:
        // Empty text has a different effect by caller: render_statement_list drops the statement
        // together with its line, while render_module leaves an empty line in its place.
        return {};
    }
    return {}; // not reached: the switch names every kind
}

} // namespace asstr

std::vector<std::string> render_nodes(const RenderContext& ctx, ModId m,
                                      std::span<const NodeId> ids) {
    std::vector<std::string> out;
    append_rendered_nodes(ctx, m, ids, out);
    return out;
}

// Appends after whatever out already holds, in the order of ids. render_class depends on this to
// put the keywords behind the bases and the metaclass in one list.
void append_rendered_nodes(const RenderContext& ctx, ModId m, std::span<const NodeId> ids,
                           std::vector<std::string>& out) {
    out.reserve(out.size() + ids.size());
    for (NodeId id : ids)
        out.push_back(render_node_source(ctx, m, id));
}

std::string identifier_text(const Tree& tree, Atom atom) {
    return atom_text(tree, atom);
}

// Removes the first and the last character, counted as UTF-8 code points and not as bytes. For
// "(é)", four bytes long, first is 1 and last is 3, which leaves the two bytes of "é".
std::string strip_outer_chars(std::string_view text) {
    if (text.empty())
        return {};
    std::size_t first = 1;
    // Bytes of the form 10xxxxxx continue a character, so both scans step over them to reach a
    // character boundary.
    while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80)
        ++first;
    std::size_t last = text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
        --last;
    // A text of one character ends up here: for "é" first moves to 2 and last to 0. Without this
    // test the unsigned last - first would wrap around.
    if (last < first)
        return {};
    return std::string(text.substr(first, last - first));
}

namespace asstr {

std::string join_rendered(const RenderContext& ctx, ModId m, std::span<const NodeId> ids,
                          std::string_view sep) {
    return join(render_nodes(ctx, m, ids), sep);
}

// Renders a statement of a body unless that same statement is already being rendered further up
// the call chain; then it gives empty text, which stops the recursion. Statements are told apart
// by module and node id together, since the same id can occur in two modules.
std::string render_listed_statement(const RenderContext& ctx, ModId m, NodeId n) {
    // Without a path there is nothing to check against yet; render_node_source creates one for the
    // calls below.
    if (!ctx.path)
        return render_node_source(ctx, m, n);
    std::vector<GNode>& open = ctx.path->open;
    if (std::find(open.begin(), open.end(), GNode{m, n}) != open.end())
        return {};
    // The list works as a stack: nested calls pop what they pushed, so the pop below removes this
    // statement. Once closed, the statement can be rendered again elsewhere.
    open.push_back({m, n});
    std::string text = render_node_source(ctx, m, n);
    open.pop_back();
    return text;
}

std::optional<NodeKind> parent_kind(const RenderContext& ctx, ModId m, NodeId n) {
    auto parent = ctx.graph.node_parent(m, n);
    if (!parent)
        return std::nullopt;
    // The parent is looked up in the tree of the module named by the link, which need not be m.
    return ctx.graph.tree(parent->m).node(parent->n).kind;
}

namespace {

// The UTF-8 text of a docstring constant, or null for any other node.
const ConstText* docstring_value(const RenderContext& ctx, ModId m, OptNodeId doc) {
    if (!doc)
        return nullptr;
    const Node& node = node_at(ctx, m, *doc);
    if (node.kind != NodeKind::Const)
        return nullptr;
    // A constant of another type, such as a number, also gives null. The pointer returned leads
    // into the constant's node and is valid only as long as that node is.
    const auto* str = std::get_if<ConstValue::Str>(&node.as<nodes::Const>().value.data);
    return str ? &str->utf8 : nullptr;
}

// Adds exactly one level of indentation. Deeper levels come about because an enclosing block
// indents the finished text of the inner one again, so statement renderers must not indent for
// their own depth.
std::string block(const RenderContext& ctx, ModId m, std::span<const NodeId> stmts) {
    return render_statement_list(ctx, m, stmts, true);
}

// The else clause of `for` and `while`.
void append_loop_else(const RenderContext& ctx, ModId m, std::span<const NodeId> orelse,
                      std::string& text) {
    // The text so far ends without a line break, which is why the clause brings its own in front.
    if (orelse.empty())
        return;
    text += "\nelse:\n";
    text += block(ctx, m, orelse);
}

std::string alias_list(const Tree& tree, const std::vector<nodes::Alias>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out += atom_view(tree, names[i].name);
        if (names[i].asname) {
            out += " as ";
            out += atom_view(tree, *names[i].asname);
        }
    }
    return out;
}

std::string atom_list(const Tree& tree, const std::vector<Atom>& atoms) {
    std::string out;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (i)
            out += ", ";
        out += atom_view(tree, atoms[i]);
    }
    return out;
}

std::string render_return(const RenderContext& ctx, ModId m, const nodes::OptValue& r) {
    if (!r.value)
        return "return";
    const Node& value = node_at(ctx, m, *r.value);
    if (value.kind == NodeKind::Tuple) {
        // A tuple of two or more elements is written without parentheses, as in `return a, b`.
        // Empty and one-element tuples take the general path below, as joining their elements
        // would lose the fact that they are tuples.
        const auto& elts = value.as<nodes::Elts>().elts;
        if (elts.size() >= 2)
            return "return " + join_rendered(ctx, m, elts, ", ");
    }
    return "return " + render_node_source(ctx, m, *r.value);
}

std::string render_raise(const RenderContext& ctx, ModId m, const nodes::Raise& r) {
    if (!r.exc)
        return "raise";
    std::string text = "raise " + render_node_source(ctx, m, *r.exc);
    if (r.cause)
        text += " from " + render_node_source(ctx, m, *r.cause);
    return text;
}

std::string render_if(const RenderContext& ctx, ModId m, const nodes::Branch& b) {
    std::string text = "if " + render_node_source(ctx, m, b.test) + ":\n" + block(ctx, m, b.body);
    // An else branch made up of a single `if` is written as `elif`: "el" is put directly before
    // the nested text, which begins with "if ". The list is rendered without indentation so that
    // the `elif` lines up with its `if`, and longer chains follow by recursion. An else with a
    // further statement beside the `if` keeps its own `else:` block.
    if (b.orelse.size() == 1 && node_at(ctx, m, b.orelse[0]).kind == NodeKind::If) {
        text += "\nel";
        text += render_statement_list(ctx, m, b.orelse, false);
    } else if (!b.orelse.empty()) {
        text += "\nelse:\n";
        text += block(ctx, m, b.orelse);
    }
    return text;
}

std::string render_with(const RenderContext& ctx, ModId m, const Node& node) {
    const auto& w = node.as<nodes::With>();
    std::string text = node.kind == NodeKind::AsyncWith ? "async with " : "with ";
    for (std::size_t i = 0; i < w.items.size(); ++i) {
        if (i)
            text += ", ";
        text += render_node_source(ctx, m, w.items[i].context_expr);
        if (w.items[i].optional_vars)
            text += " as " + render_node_source(ctx, m, *w.items[i].optional_vars);
    }
    return text + ":\n" + block(ctx, m, w.body);
}

std::string render_try(const RenderContext& ctx, ModId m, const nodes::Try& t) {
    std::string text = "try:\n" + block(ctx, m, t.body);
    // Handlers are rendered one by one at the level of `try`, not as a block, because a block
    // would indent them. The order handlers, else, finally is the one Python's grammar requires.
    for (NodeId h : t.handlers)
        text += "\n" + render_node_source(ctx, m, h);
    if (!t.orelse.empty())
        text += "\nelse:\n" + block(ctx, m, t.orelse);
    if (!t.finalbody.empty())
        text += "\nfinally:\n" + block(ctx, m, t.finalbody);
    return text;
}

std::string render_handler(const RenderContext& ctx, ModId m, NodeId n,
                           const nodes::ExceptHandler& h) {
    // The handler itself does not record whether it belongs to `except*`, so the parent's kind is
    // asked. A handler without a parent compares unequal and comes out as plain `except`.
    std::string text = parent_kind(ctx, m, n) == NodeKind::TryStar ? "except*" : "except";
    if (h.type) {
        text += " " + render_node_source(ctx, m, *h.type);
        // The name is looked at only when there is a type, since Python has no form that binds a
        // name without one.
        if (h.name)
            text += " as " + render_node_source(ctx, m, *h.name);
    }
    return text + ":\n" + block(ctx, m, h.body);
}

} // namespace

std::string render_module(const RenderContext& ctx, ModId m, const Node& node) {
    const auto& mod = node.as<nodes::Module>();
    std::string text;
    // The docstring keeps its real line breaks here, unlike in render_docstring, because the
    // module's text is not put through an indenting block. A blank line separates it from the
    // body.
    if (const ConstText* doc = docstring_value(ctx, m, mod.doc_node))
        text = "\"\"\"" + doc->str() + "\"\"\"\n\n";
    // Unlike a block, the module body keeps the lines of statements without text.
    for (std::size_t i = 0; i < mod.body.size(); ++i) {
        if (i)
            text += '\n';
        text += render_listed_statement(ctx, m, mod.body[i]);
    }
    return text + "\n\n";
}

// The text starts with a line break, which leaves an empty line before the function once
// statements are joined. Decorators end with a line break of their own, so `def` starts a fresh
// line: "\n@d\ndef f(x) -> int:" for one decorator, one argument and a return annotation.
std::string render_function(const RenderContext& ctx, ModId m, const Node& node) {
    const auto& f = node.as<nodes::FunctionDef>();
    const Tree& tree = ctx.graph.tree(m);
    std::string text = "\n" + render_opt(ctx, m, f.decorators);
    text += node.kind == NodeKind::AsyncFunctionDef ? "async def " : "def ";
    text += atom_view(tree, f.name);
    text += render_type_params(ctx, m, f.type_params);
    text += "(" + render_node_source(ctx, m, f.args) + ")";
    text += f.returns ? " -> " + render_node_source(ctx, m, *f.returns) + ":" : ":";
    // Adds nothing without a docstring; otherwise the text brings its own leading line break, so
    // it can follow the colon directly.
    text += render_docstring(ctx, m, f.doc_node);
    return text + "\n" + block(ctx, m, f.body);
}

std::string render_class(const RenderContext& ctx, ModId m, const Node& node) {
    const auto& c = node.as<nodes::ClassDef>();
    const Tree& tree = ctx.graph.tree(m);
    // Bases, metaclass and keywords are gathered in one list in that order, so the commas come out
    // right whichever of them are absent, and the parentheses are left out when the list stays
    // empty.
    std::vector<std::string> bases = render_nodes(ctx, m, c.bases);
    if (c.metaclass)
        bases.push_back("metaclass=" + render_node_source(ctx, m, *c.metaclass));
    append_rendered_nodes(ctx, m, c.keywords, bases);
    std::string text = "\n\n" + render_opt(ctx, m, c.decorators) + "class ";
    text += atom_view(tree, c.name);
    text += render_type_params(ctx, m, c.type_params);
    if (!bases.empty())
        text += "(" + join(bases, ", ") + ")";
    text += ":" + render_docstring(ctx, m, c.doc_node);
    return text + "\n" + block(ctx, m, c.body) + "\n";
}

std::string render_simple_statement(const RenderContext& ctx, ModId m, const Node& node) {
    const Tree& tree = ctx.graph.tree(m);
    using K = NodeKind;
    switch (node.kind) {
    case K::Return:
        return render_return(ctx, m, node.as<nodes::OptValue>());
    case K::Delete:
        return "del " + join_rendered(ctx, m, node.as<nodes::Delete>().targets, ", ");
    case K::Assign: {
        const auto& a = node.as<nodes::Assign>();
        // The join puts " = " between targets only, so another one is needed before the value:
        // targets a and b with value 1 give "a = b = 1".
        return join_rendered(ctx, m, a.targets, " = ") + " = " +
               render_node_source(ctx, m, a.value);
    }
    case K::AugAssign: {
        const auto& a = node.as<nodes::AugAssign>();
        // Only spaces are put around the operator here, so its equals sign has to come from
        // aug_op_text.
        return render_node_source(ctx, m, a.target) + " " + std::string(aug_op_text(a.op)) + " " +
               render_node_source(ctx, m, a.value);
    }
    case K::AnnAssign: {
        const auto& a = node.as<nodes::AnnAssign>();
        std::string text =
            render_node_source(ctx, m, a.target) + ": " + render_node_source(ctx, m, a.annotation);
        if (a.value)
            text += " = " + render_node_source(ctx, m, *a.value);
        return text;
    }
    case K::TypeAlias: {
        const auto& a = node.as<nodes::TypeAlias>();
        return "type " + render_node_source(ctx, m, a.name) +
               render_type_params(ctx, m, a.type_params) + " = " +
               render_node_source(ctx, m, a.value);
    }
    case K::Raise:
        return render_raise(ctx, m, node.as<nodes::Raise>());
    case K::Assert: {
        const auto& a = node.as<nodes::Assert>();
        std::string text = "assert " + render_node_source(ctx, m, a.test);
        if (a.msg)
            text += ", " + render_node_source(ctx, m, *a.msg);
        return text;
    }
    case K::Import:
        return "import " + alias_list(tree, node.as<nodes::Import>().names);
    case K::ImportFrom: {
        const auto& f = node.as<nodes::ImportFrom>();
        // The string constructor repeats the dot level times: level 2 with module "a" and name "x"
        // gives "from ..a import x". An absent level counts as 0 and writes no dots.
        return "from " + std::string(f.level.value_or(0), '.') + atom_text(tree, f.modname) +
               " import " + alias_list(tree, f.names);
    }
    case K::Global:
        return "global " + atom_list(tree, node.as<nodes::Names>().names);
    case K::Nonlocal:
        return "nonlocal " + atom_list(tree, node.as<nodes::Names>().names);
    case K::Expr:
        return render_node_source(ctx, m, node.as<nodes::Value>().value);
    case K::Pass:
        return "pass";
    case K::Break:
        return "break";
    case K::Continue:
        return "continue";
    case K::Decorators:
        // Two decorators a and b give "@a\n@b\n". The final line break is what lets
        // render_function and render_class append their keyword straight after.
        return "@" + join_rendered(ctx, m, node.as<nodes::Decorators>().nodes, "\n@") + "\n";
    default:
        return {};
    }
}

std::string render_compound_statement(const RenderContext& ctx, ModId m, NodeId n,
                                      const Node& node) {
    using K = NodeKind;
    switch (node.kind) {
    case K::For:
    case K::AsyncFor: {
        const auto& f = node.as<nodes::For>();
        std::string text = node.kind == K::AsyncFor ? "async for " : "for ";
        text += render_node_source(ctx, m, f.target) + " in " + render_node_source(ctx, m, f.iter);
        text += ":\n" + block(ctx, m, f.body);
        append_loop_else(ctx, m, f.orelse, text);
        return text;
    }
    case K::While: {
        // `while` shares its node type with `if`, but its else goes through append_loop_else, so a
        // lone `if` inside it stays indented under `else:` and does not turn into `elif`, which a
        // loop cannot have.
        const auto& w = node.as<nodes::Branch>();
        std::string text = "while " + render_node_source(ctx, m, w.test) + ":\n";
        text += block(ctx, m, w.body);
        append_loop_else(ctx, m, w.orelse, text);
        return text;
    }
    case K::If:
        return render_if(ctx, m, node.as<nodes::Branch>());
    case K::With:
    case K::AsyncWith:
        return render_with(ctx, m, node);
    case K::Match: {
        const auto& s = node.as<nodes::Match>();
        // The cases are rendered as a block, which places them one level below `match`; their
        // bodies are then indented twice in all.
        return "match " + render_node_source(ctx, m, s.subject) + ":\n" + block(ctx, m, s.cases);
    }
    case K::MatchCase: {
        const auto& c = node.as<nodes::MatchCase>();
        std::string text = "case " + render_node_source(ctx, m, c.pattern);
        if (c.guard)
            text += " if " + render_node_source(ctx, m, *c.guard);
        return text + ":\n" + block(ctx, m, c.body);
    }
    case K::Try:
    case K::TryStar:
        return render_try(ctx, m, node.as<nodes::Try>());
    case K::ExceptHandler:
        return render_handler(ctx, m, n, node.as<nodes::ExceptHandler>());
    default:
        return {};
    }
}

} // namespace asstr

// Joins the statements with line breaks and, if asked, indents the result by one level. Statements
// without text are skipped before the separator is added, so "a = 1", "" and "b = 2" give two
// lines with no gap between them.
std::string render_statement_list(const RenderContext& ctx, ModId m, std::span<const NodeId> stmts,
                                  bool indent_block) {
    std::string joined;
    bool first = true;
    for (NodeId id : stmts) {
        std::string text = asstr::render_listed_statement(ctx, m, id);
        if (text.empty())
            continue;
        if (!first)
            joined += '\n';
        joined += text;
        first = false;
    }
    if (!indent_block)
        return joined;
    std::string out;
    out.reserve(joined.size() + ctx.indent.size() * 8);
    // The first line has no line break before it, so it gets its indentation here. A block without
    // any text therefore still comes out as one indentation.
    out += ctx.indent;
    for (char c : joined) {
        out += c;
        // Indentation follows each line break, even on an empty line, so the blank line before a
        // nested function carries spaces.
        if (c == '\n')
            out += ctx.indent;
    }
    return out;
}

// Gives the docstring on a new line, indented one level for the function or class body. Outer
// blocks add the rest of the depth.
std::string render_docstring(const RenderContext& ctx, ModId m, OptNodeId doc) {
    const ConstText* value = asstr::docstring_value(ctx, m, doc);
    if (!value)
        return {};
    std::string text = "\n";
    text += ctx.indent;
    text += "\"\"\"";
    for (char c : *value)
        text += c == '\n' ? kDocstringNewline : c;
    return text + "\"\"\"";
}

} // namespace vexorin
