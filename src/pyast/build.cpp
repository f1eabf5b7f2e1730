/*
 * Turns the parser's syntax tree into the program's own node tree, with the names each scope
 * binds. parse_and_build parses the text, and build_module walks the result with a Builder, which
 * reserves a node's id before its children and fills the node in after them. The walk shares one
 * TreeBuilder, whose stacks hold the open scopes, the `global` names and the parameter lists being
 * built. From-imports are only queued on the way and bound after the walk, when parents and scopes
 * are known. A last pass over the finished tree computes the line where each node's block ends.
 */
#include "pyast/build.h"

#include <algorithm>

#include "pyast/ast.h"
#include "pyast/children.h"
#include "pyast/parse.h"
#include "pyast/pytok.h"
#include "pyast/treedump.h"

namespace vexorin {

namespace {

using pyast::Id;
using pyast::Ids;
using pyast::kNoId;
using pyast::Span;

ExprContext context_of(pyast::Ctx c) {
    switch (c) {
    case pyast::Ctx::Store:
        return ExprContext::Store;
    case pyast::Ctx::Del:
        return ExprContext::Del;
    default:
        return ExprContext::Load;
    }
}

// Empty text still gets one line start at 0, because line_col reads the start at its cursor
// without asking whether there is one.
std::vector<std::uint32_t> compute_line_starts(std::string_view text) {
    if (text.empty())
        return {0};
    return line_feed_starts(text);
}

// The builders: one object per module build, over the parser's module.
class Builder {
  public:
    // Reads b.module at once, so the caller must set it before making the builder. The line starts
    // are read through b_ at each lookup and have to be there before the first node gets a
    // position.
    Builder(TreeBuilder& b) : b_(b), m_(*b.module) {}

    // Ids are handed out in the order of these calls. Callers reserve a node before they build its
    // children, so a parent's id is lower than theirs and can be passed to them before the parent
    // is filled in.
    NodeId reserve() { return b_.nodes.append(); }

    // Positions come nearly in order: one cursor follows the starts of spans, one their
    // ends, and most lookups land on the cursor's line or a few lines from it.
    std::pair<std::uint32_t, std::int32_t> line_col(std::uint32_t offset) {
        return line_col(offset, start_cursor_);
    }
    std::pair<std::uint32_t, std::int32_t> line_col(std::uint32_t offset, std::uint32_t& cursor) {
        const std::vector<std::uint32_t>& starts = b_.line_starts;
        std::uint32_t index = cursor;
        // Most offsets fall on the cursor's line: one look at its bounds settles them.
        if (starts[index] > offset || (index + 1 < starts.size() && starts[index + 1] <= offset))
            index = line_near(offset, index);
        cursor = index;
        return {index + 1, static_cast<std::int32_t>(offset - starts[index])};
    }
    // The index of the line holding `offset`, searched from the line at `index`.
    std::uint32_t line_near(std::uint32_t offset, std::uint32_t index) const {
        // Walks at most four lines from the cursor, forward or back, and turns to a binary search
        // of all lines when that is not enough. From line index 0, an offset on index 3 is reached
        // in three steps; one on index 40 takes four steps and then the search.
        const std::vector<std::uint32_t>& starts = b_.line_starts;
        const auto count = static_cast<std::uint32_t>(starts.size());
        if (starts[index] <= offset) {
            for (int step = 0; step < 4 && index + 1 < count && starts[index + 1] <= offset; ++step)
                ++index;
            if (index + 1 < count && starts[index + 1] <= offset)
                index = upper_line(offset);
        } else {
            for (int step = 0; step < 4 && index > 0 && starts[index] > offset; ++step)
                --index;
            if (starts[index] > offset)
                index = upper_line(offset);
        }
        return index;
    }
    // The index of the last line start not above `offset`.
    std::uint32_t upper_line(std::uint32_t offset) const {
        // upper_bound finds the first start above the offset, and the line wanted is the one
        // before it: with starts {0, 4, 9}, offset 4 finds index 2 and gives 1. Some start must be
        // at or below the offset, or the subtraction would wrap.
        auto it = std::upper_bound(b_.line_starts.begin(), b_.line_starts.end(), offset);
        return static_cast<std::uint32_t>(it - b_.line_starts.begin() - 1);
    }

    // Lists and boxed records in the tree's arena: they live as long as the tree does.
    IdList ids_of_size(std::size_t n) { return IdList::of_size(n, b_.nodes.arena()); }
    OptIdList opt_ids_of_size(std::size_t n) { return OptIdList::of_size(n, b_.nodes.arena()); }
    // The record's type decides at compile time whether it goes into the node itself or into a box
    // in the arena. The payload is moved from in both cases, so the caller must not read it
    // afterwards.
    template <class P> void put_payload(Node& n, P&& payload) {
        if constexpr (Node::has_box<P>())
            n.payload.template emplace<Box<P>>(std::move(payload), b_.nodes.arena());
        else
            n.payload = std::move(payload);
    }

    // Fills in a reserved node, once its children are built and their ids are in the payload. That
    // order also serves the extended ends: an assignment enters its new end before any block
    // around it gets here and looks its own end up.
    template <class P>
    void set_node(NodeId id, NodeKind kind, P payload, NodeId parent, Span span) {
        // In `if x:` followed by an indented `a = 1  # type: int`, the parser ends both statements
        // after the `1`. The `if` finds that offset in the map and moves to the end of the comment
        // with the assignment. Expressions keep the parser's end.
        if (is_statement_kind(kind) || kind == NodeKind::ExceptHandler) {
            auto extended = extended_ends_.find(span.end);
            if (extended != extended_ends_.end())
                span.end = extended->second;
        }
        Node& n = b_.nodes[id];
        n.kind = kind;
        put_payload(n, std::move(payload));
        n.parent = parent;
        NodePosition at;
        std::tie(at.lineno, at.col_offset) = line_col(span.start);
        std::tie(at.end_lineno, at.end_col_offset) = line_col(span.end, end_cursor_);
        b_.nodes.set_position(id, at);
    }
    // For match cases, argument lists and comprehensions. They keep the default position here;
    // compute_block_end_lines later finds a line for nodes whose column is -1.
    template <class P>
    void set_node_without_position(NodeId id, NodeKind kind, P payload, NodeId parent) {
        Node& n = b_.nodes[id];
        n.kind = kind;
        put_payload(n, std::move(payload));
        n.parent = parent;
        b_.nodes.set_position(id, NodePosition{});
    }

    Atom intern(std::string_view text) { return intern_atom(b_.atoms, text); }

    // Appends, so a name bound several times in one scope keeps all its defining nodes, in the
    // order in which they were registered.
    void scope_locals_insert(NodeId scope, Atom name, NodeId def) {
        scope_map(b_, scope)[name].push_back(def);
    }
    // A name the innermost function has declared `global` is bound in the module, node 0, and any
    // other in the innermost open scope, comprehensions included. In `def f(): global x; x = 1`
    // the `x` of the assignment goes to the module's map.
    void add_local(Atom name, NodeId def) {
        if (!b_.global_names.empty() && b_.global_names.back().count(name))
            scope_locals_insert(0, name, def);
        else
            scope_locals_insert(b_.scope_stack.back().first, name, def);
    }
    // The map is asked for even if the scope binds nothing, since register_import_froms recognises
    // a scope by its entry in scope_locals. The flag marks comprehensions, which
    // add_named_expr_local passes over.
    void open_scope(NodeId id, bool comprehension) {
        scope_map(b_, id);
        b_.scope_stack.emplace_back(id, comprehension);
    }
    void close_scope() { b_.scope_stack.pop_back(); }

    // ---- statements --------------------------------------------------------------------

    IdList build_body(Ids body, NodeId parent) {
        IdList out = ids_of_size(body.count);
        for (std::uint32_t i = 0; i < body.count; ++i)
            out[i] = build_stmt(m_.at(body, i), parent);
        return out;
    }
    // A body whose leading docstring, when it has one, goes to `doc` and not into the
    // list: the list is sized once, rather than shrunk after it is built.
    IdList build_body_without_docstring(Ids body, NodeId parent, OptNodeId& doc) {
        // An empty body leaves `doc` as it was.
        if (body.count == 0)
            return {};
        // The first statement is built before the list exists, because only its finished node
        // tells whether it is a docstring and so how long the list must be.
        const NodeId first = build_stmt(m_.at(body, 0), parent);
        doc = docstring_of(first);
        // With a docstring and two more statements the list has two places, and statements 1 and 2
        // go to 0 and 1. `doc` names the string constant, whose parent is still the expression
        // statement left out of the list.
        const std::uint32_t skipped = doc ? 1 : 0;
        IdList out = ids_of_size(body.count - skipped);
        if (!doc)
            out[0] = first;
        for (std::uint32_t i = 1; i < body.count; ++i)
            out[i - skipped] = build_stmt(m_.at(body, i), parent);
        return out;
    }

    // Picks the `stmt` overload by the record's type, so a new statement type in the variant does
    // not compile until it has one. Each overload builds the children with `id` as their parent
    // and then fills `id` in.
    NodeId build_stmt(Id sid, NodeId parent) {
        const pyast::Stmt& s = m_.stmts[sid];
        NodeId id = reserve();
        std::visit([&](const auto& d) { stmt(id, s.span, d, parent); }, s.data);
        return id;
    }

    void stmt(NodeId id, Span span, const pyast::FunctionDef& d, NodeId parent) {
        nodes::FunctionDef f;
        f.name = intern(d.name);
        // The scope and the set of `global` names open together, before anything that may bind a
        // name, and close together below. Only functions open such a set: class bodies and lambdas
        // inside one use the set of the function around them.
        open_scope(id, false);
        b_.global_names.emplace_back();
        f.decorators = build_decorators(d.decorator_list, d.decorator_at, id);
        if (d.returns != kNoId)
            f.returns = build_expr(d.returns, id);
        // Needs this function's scope on top of the stack, where it binds the parameters. As it
        // runs before the body, a parameter comes before a later assignment to the same name in
        // the list of definitions.
        f.args = build_arguments(d.args, id, true);
        f.body = build_body_without_docstring(d.body, id, f.doc_node);
        f.type_params = build_type_params(d.type_params, id);
        b_.global_names.pop_back();
        close_scope();
        // Keeps the position where the parser starts the definition, at `def` or `async`, because
        // the node's own line is replaced below when there are decorators.
        record_keyword_position(id, span.start);
        // Copied out now, as `f` is moved into the node on the next line.
        OptNodeId decorators = f.decorators;
        set_node(id, d.is_async ? NodeKind::AsyncFunctionDef : NodeKind::FunctionDef, std::move(f),
                 parent, span);
        // Only the line changes; the column and the end stay as set_node left them.
        if (decorators) {
            NodePosition at = b_.nodes.position(id);
            at.lineno = decorated_lineno(*decorators);
            b_.nodes.set_position(id, at);
        }
        // The function's scope is closed by now, so the top of the stack is the scope around it,
        // which is where the name belongs. The name is read back from the node because `f` has
        // been moved from.
        scope_locals_insert(b_.scope_stack.back().first, b_.nodes[id].as<nodes::FunctionDef>().name,
                            id);
    }

    void stmt(NodeId id, Span span, const pyast::ClassDef& d, NodeId parent) {
        nodes::ClassDef c;
        c.name = intern(d.name);
        // The implicit class names are entered with an empty list of definitions: a lookup finds
        // them, but no node stands behind them. They are interned here even if the source does not
        // mention them.
        auto& locals = scope_map(b_, id);
        for (std::string_view implicit : {"__module__", "__qualname__", "__annotations__"})
            locals.try_emplace(intern(implicit));
        // Pushed by hand instead of through open_scope, since the map was already made for the
        // implicit names. No set of `global` names is opened for a class.
        b_.scope_stack.emplace_back(id, false);
        c.decorators = build_decorators(d.decorator_list, d.decorator_at, id);
        c.bases = build_exprs(d.bases, id);
        auto is_metaclass = [](const pyast::Keyword& kw) {
            return kw.has_arg && kw.arg == "metaclass";
        };
        // Counted first so that the keyword list gets its final size at once. For `class A(B,
        // metaclass=M, x=1)` there are two keywords and one metaclass, so the list has one place,
        // which `x=1` takes.
        const auto metaclasses = std::count_if(m_.begin(d.keywords), m_.end(d.keywords),
                                               [&](Id k) { return is_metaclass(m_.keywords[k]); });
        c.keywords = ids_of_size(d.keywords.count - static_cast<std::uint32_t>(metaclasses));
        std::uint32_t kept = 0;
        for (const Id* it = m_.begin(d.keywords); it != m_.end(d.keywords); ++it) {
            const pyast::Keyword& kw = m_.keywords[*it];
            // A metaclass keyword gets a node like the others, but the class refers only to its
            // value. That value's parent is the keyword node, not the class.
            NodeId k = build_keyword(kw, id);
            if (is_metaclass(kw))
                c.metaclass = b_.nodes[k].as<nodes::Keyword>().value;
            else
                c.keywords[kept++] = k;
        }
        c.body = build_body_without_docstring(d.body, id, c.doc_node);
        c.type_params = build_type_params(d.type_params, id);
        close_scope();
        record_keyword_position(id, span.start);
        // Copied before the record is moved into the node, for the binding in the enclosing scope
        // below.
        Atom name = c.name;
        set_node(id, NodeKind::ClassDef, std::move(c), parent, span);
        scope_locals_insert(b_.scope_stack.back().first, name, id);
    }

    // Definitions call this after their body is built, so an inner definition is entered before
    // the one around it and the pairs are not in the order of their ids.
    void record_keyword_position(NodeId id, std::uint32_t offset) {
        auto [line, col] = line_col(offset);
        b_.position_overrides.emplace_back(id,
                                           KeywordPosition(line, static_cast<std::uint32_t>(col)));
    }

    std::uint32_t decorated_lineno(NodeId decorators) const {
        const auto& list = b_.nodes[decorators].as<nodes::Decorators>().nodes;
        std::uint32_t line = b_.nodes.position(list.front()).lineno;
        for (NodeId d : list) {
            const NodePosition at = b_.nodes.position(d);
            line += (at.end_lineno ? at.end_lineno : at.lineno) - at.lineno + 1;
        }
        return line;
    }

    // The string constant statement `stmt` holds, when it is one.
    OptNodeId docstring_of(NodeId stmt) const {
        // Each kind is tested before its payload is read, as the payload's type depends on it.
        // Bytes and numbers fail the test of the tag and f-strings that of the kind; a string kept
        // as code points counts like any other. The statement must already be built.
        if (b_.nodes[stmt].kind != NodeKind::Expr)
            return std::nullopt;
        NodeId value = b_.nodes[stmt].as<nodes::Value>().value;
        const Node& v = b_.nodes[value];
        if (v.kind != NodeKind::Const)
            return std::nullopt;
        auto tag = v.as<nodes::Const>().value.tag();
        if (tag != ConstTag::Str && tag != ConstTag::StrCodePoints)
            return std::nullopt;
        return value;
    }

    OptNodeId build_decorators(Ids list, Ids at, NodeId owner) {
        if (list.empty())
            return std::nullopt;
        NodeId id = reserve();
        nodes::Decorators d;
        d.nodes = build_exprs(list, id);
        // From the first '@' to the end of the last decorator expression. The entries of `at` are
        // offsets in the text although they come out of the pool of ids. For "@a\n@b" the range is
        // 0 to 5.
        Span span{m_.at(at, 0), m_.exprs[m_.at(list, list.count - 1)].span.end};
        set_node(id, NodeKind::Decorators, std::move(d), owner, span);
        return id;
    }

    // Makes two nodes for each parameter: the parameter itself and, below it, the name, which is
    // the node that gets bound. Both take the parameter's whole range. The binding goes to
    // whichever scope is open at the call.
    IdList build_type_params(Ids params, NodeId owner) {
        IdList out = ids_of_size(params.count);
        for (std::uint32_t i = 0; i < params.count; ++i) {
            const pyast::TypeParam& tp = m_.type_params[m_.at(params, i)];
            NodeId p = reserve();
            NodeId a = reserve();
            Atom name = intern(tp.name);
            set_node(a, NodeKind::AssignName, nodes::Name{name}, p, tp.span);
            add_local(name, a);
            nodes::TypeVar t;
            t.name = a;
            NodeKind kind = NodeKind::TypeVar;
            // All three kinds share one record. Only a TypeVar can have a bound; for the other two
            // it stays empty.
            if (tp.kind == pyast::TypeParamKind::TypeVar) {
                if (tp.bound != kNoId)
                    t.bound = build_expr(tp.bound, p);
            } else {
                kind = tp.kind == pyast::TypeParamKind::ParamSpec ? NodeKind::ParamSpec
                                                                  : NodeKind::TypeVarTuple;
            }
            set_node(p, kind, t, owner, tp.span);
            out[i] = p;
        }
        return out;
    }

    void stmt(NodeId id, Span span, const pyast::Return& d, NodeId parent) {
        nodes::OptValue r;
        // The parser marks an absent child with kNoId, which must not reach build_expr, since that
        // uses it as an index. The optional field simply stays empty, here and in the statements
        // and expressions below.
        if (d.value != kNoId)
            r.value = build_expr(d.value, id);
        set_node(id, NodeKind::Return, r, parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Delete& d, NodeId parent) {
        set_node(id, NodeKind::Delete, nodes::Delete{build_exprs(d.targets, id)}, parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Assign& d, NodeId parent) {
        nodes::Assign a;
        // The targets are built before the value, so that ids follow the order of the text.
        a.targets = build_exprs(d.targets, id);
        a.value = build_expr(d.value, id);
        std::uint32_t end = assign_end_with_type_comment(span.end);
        // Entered under the parser's end before set_node runs, because set_node makes the change
        // for this assignment too. The same entry then serves every enclosing statement or handler
        // that ends at that offset.
        if (end != span.end)
            extended_ends_[span.end] = end;
        set_node(id, NodeKind::Assign, std::move(a), parent, span);
    }

    // An assignment followed on its line by a type comment ends at the end of that line.
    std::uint32_t assign_end_with_type_comment(std::uint32_t end) const {
        // For `a = 1  # type: int` the assignment ends at 5 and the rest of the line is 13 bytes
        // long, so the new end is 18. In `a = 1; b = 2  # type: int` only the second assignment is
        // extended, because a ';' follows the first. On a last line without a line feed the rest
        // runs to the end of the text.
        std::string_view src = b_.source;
        auto nl = src.find('\n', end);
        std::string_view rest =
            src.substr(end, (nl == std::string_view::npos ? src.size() : nl) - end);
        std::uint32_t rest_end = end + static_cast<std::uint32_t>(rest.size());
        // The '\r' of a CRLF line ending belongs neither to the comment nor to the assignment's
        // range.
        if (!rest.empty() && rest.back() == '\r')
            rest.remove_suffix(1), --rest_end;
        std::size_t i = 0;
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
            ++i;
        // A plain comment or a `# type: ignore` leaves the end where it was, as parse_type_comment
        // gives nothing for them.
        if (i < rest.size() && rest[i] == '#' && parse_type_comment(rest.substr(i)))
            return rest_end;
        return end;
    }

    void stmt(NodeId id, Span span, const pyast::TypeAlias& d, NodeId parent) {
        nodes::TypeAlias t;
        t.name = build_expr(d.name, id);
        t.type_params = build_type_params(d.type_params, id);
        t.value = build_expr(d.value, id);
        set_node(id, NodeKind::TypeAlias, std::move(t), parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::AugAssign& d, NodeId parent) {
        nodes::AugAssign a;
        a.target = build_expr(d.target, id);
        a.value = build_expr(d.value, id);
        a.op = d.op;
        set_node(id, NodeKind::AugAssign, std::move(a), parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::AnnAssign& d, NodeId parent) {
        nodes::AnnAssign a;
        a.target = build_expr(d.target, id);
        a.annotation = build_expr(d.annotation, id);
        if (d.value != kNoId)
            a.value = build_expr(d.value, id);
        a.simple = d.simple;
        set_node(id, NodeKind::AnnAssign, a, parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::For& d, NodeId parent) {
        nodes::For f;
        f.target = build_expr(d.target, id);
        f.iter = build_expr(d.iter, id);
        f.body = build_body(d.body, id);
        f.orelse = build_body(d.orelse, id);
        set_node(id, d.is_async ? NodeKind::AsyncFor : NodeKind::For, std::move(f), parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::While& d, NodeId parent) {
        set_node(id, NodeKind::While, branch(id, d.test, d.body, d.orelse), parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::If& d, NodeId parent) {
        set_node(id, NodeKind::If, branch(id, d.test, d.body, d.orelse), parent, span);
    }
    // Shared by `while` and `if`. An `elif` needs no case of its own: it arrives as a single `if`
    // statement in `orelse` and is built by the same route.
    nodes::Branch branch(NodeId id, Id test, Ids body, Ids orelse) {
        nodes::Branch b;
        b.test = build_expr(test, id);
        b.body = build_body(body, id);
        b.orelse = build_body(orelse, id);
        return b;
    }
    void stmt(NodeId id, Span span, const pyast::With& d, NodeId parent) {
        nodes::With w;
        // The items have no nodes of their own. They live in the statement's record, and their
        // expressions have the `with` statement itself as parent.
        w.items.reserve(d.items.count);
        for (const Id* it = m_.begin(d.items); it != m_.end(d.items); ++it) {
            const pyast::WithItem& item = m_.withitems[*it];
            nodes::WithItem out{build_expr(item.context_expr, id), std::nullopt};
            if (item.optional_vars != kNoId)
                out.optional_vars = build_expr(item.optional_vars, id);
            w.items.push_back(out);
        }
        w.body = build_body(d.body, id);
        set_node(id, d.is_async ? NodeKind::AsyncWith : NodeKind::With, std::move(w), parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Match& d, NodeId parent) {
        nodes::Match m;
        m.subject = build_expr(d.subject, id);
        m.cases = ids_of_size(d.cases.count);
        for (std::uint32_t i = 0; i < d.cases.count; ++i) {
            const pyast::MatchCase& mc = m_.match_cases[m_.at(d.cases, i)];
            // A case gets its own node, so that pattern, guard and body have it as their parent,
            // but no position, since the parser's record of a case has no range.
            NodeId c = reserve();
            nodes::MatchCase out;
            out.pattern = build_pattern(mc.pattern, c);
            if (mc.guard != kNoId)
                out.guard = build_expr(mc.guard, c);
            out.body = build_body(mc.body, c);
            set_node_without_position(c, NodeKind::MatchCase, std::move(out), id);
            m.cases[i] = c;
        }
        set_node(id, NodeKind::Match, std::move(m), parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Raise& d, NodeId parent) {
        nodes::Raise r;
        if (d.exc != kNoId)
            r.exc = build_expr(d.exc, id);
        if (d.cause != kNoId)
            r.cause = build_expr(d.cause, id);
        set_node(id, NodeKind::Raise, r, parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Try& d, NodeId parent) {
        nodes::Try t;
        t.body = build_body(d.body, id);
        t.handlers = ids_of_size(d.handlers.count);
        // A handler's children are built in the order type, name, body. The name is therefore
        // bound before anything the body binds.
        for (std::uint32_t i = 0; i < d.handlers.count; ++i) {
            const pyast::ExceptHandler& h = m_.handlers[m_.at(d.handlers, i)];
            NodeId hid = reserve();
            nodes::ExceptHandler out;
            if (h.type != kNoId)
                out.type = build_expr(h.type, hid);
            if (h.has_name) {
                NodeId a = reserve();
                Atom name = intern(h.name);
                // The parser keeps no range for the name alone, so its node takes the range of the
                // whole handler.
                set_node(a, NodeKind::AssignName, nodes::Name{name}, hid, h.span);
                add_local(name, a);
                out.name = a;
            }
            out.body = build_body(h.body, hid);
            set_node(hid, NodeKind::ExceptHandler, std::move(out), id, h.span);
            t.handlers[i] = hid;
        }
        t.orelse = build_body(d.orelse, id);
        t.finalbody = build_body(d.finalbody, id);
        set_node(id, d.is_star ? NodeKind::TryStar : NodeKind::Try, std::move(t), parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Assert& d, NodeId parent) {
        nodes::Assert a;
        a.test = build_expr(d.test, id);
        if (d.msg != kNoId)
            a.msg = build_expr(d.msg, id);
        set_node(id, NodeKind::Assert, a, parent, span);
    }
    // Imported names get no nodes; they are part of the statement's record, and scopes refer to
    // the statement instead.
    std::vector<nodes::Alias> aliases(Ids names) {
        std::vector<nodes::Alias> out;
        out.reserve(names.count);
        for (const Id* it = m_.begin(names); it != m_.end(names); ++it) {
            const pyast::Alias& a = m_.aliases[*it];
            nodes::Alias alias{intern(a.name), std::nullopt};
            if (a.has_asname)
                alias.asname = intern(a.asname);
            out.push_back(alias);
        }
        return out;
    }
    void stmt(NodeId id, Span span, const pyast::Import& d, NodeId parent) {
        nodes::Import imp{aliases(d.names)};
        // Collected before the record is moved into the node. With `as` the new name is bound,
        // otherwise the part before the first dot: `import a.b` binds `a`, and `import a.b as c`
        // binds `c`. A name without a dot is taken whole, since find then gives npos.
        std::vector<Atom> bound;
        for (const auto& a : imp.names) {
            if (a.asname) {
                bound.push_back(*a.asname);
            } else {
                const std::string_view dotted = b_.atoms.text(a.name);
                bound.push_back(intern(std::string_view(dotted).substr(0, dotted.find('.'))));
            }
        }
        set_node(id, NodeKind::Import, std::move(imp), parent, span);
        // Every name leads to the same statement node. `import a.b, a.c` enters that node twice
        // under `a`.
        for (Atom a : bound)
            add_local(a, id);
    }
    void stmt(NodeId id, Span span, const pyast::ImportFrom& d, NodeId parent) {
        nodes::ImportFrom f;
        f.modname = intern(d.has_module ? d.module : std::string_view());
        f.names = aliases(d.names);
        // The level stays empty for an absolute import, which is how register_import_froms tells
        // the two apart.
        if (d.level > 0)
            f.level = d.level;
        set_node(id, NodeKind::ImportFrom, std::move(f), parent, span);
        // The names are not bound here: that needs the parents of the enclosing statements, which
        // are filled in only after their bodies, and the module's facts for a star. The `global`
        // names are copied because their set is dropped when the function ends. Names bound this
        // way come after those the walk registered in the same scope.
        b_.pending_import_froms.push_back(
            {id, b_.global_names.empty() ? std::unordered_set<Atom>{} : b_.global_names.back()});
    }
    nodes::Names names(const std::vector<std::string_view>& list) {
        nodes::Names out;
        out.names.reserve(list.size());
        for (auto n : list)
            out.names.push_back(intern(n));
        return out;
    }
    void stmt(NodeId id, Span span, const pyast::Global& d, NodeId parent) {
        nodes::Names n = names(d.names);
        // Done before `n` is moved into the node. The set belongs to the innermost function and
        // affects the names bound from here on; at module level there is none, and the statement
        // changes no binding.
        if (!b_.global_names.empty())
            b_.global_names.back().insert(n.names.begin(), n.names.end());
        set_node(id, NodeKind::Global, std::move(n), parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Nonlocal& d, NodeId parent) {
        set_node(id, NodeKind::Nonlocal, names(d.names), parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::ExprStmt& d, NodeId parent) {
        set_node(id, NodeKind::Expr, nodes::Value{build_expr(d.value, id)}, parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Pass&, NodeId parent) {
        set_node(id, NodeKind::Pass, nodes::Empty{}, parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Break&, NodeId parent) {
        set_node(id, NodeKind::Break, nodes::Empty{}, parent, span);
    }
    void stmt(NodeId id, Span span, const pyast::Continue&, NodeId parent) {
        set_node(id, NodeKind::Continue, nodes::Empty{}, parent, span);
    }

    // ---- arguments ---------------------------------------------------------------------

    struct ParamBuilt {
        NodeId name;
        OptNodeId annotation;
        OptNodeId default_value;
    };
    // Only builds the nodes; build_arguments binds the names once all groups are done. The name's
    // range includes the annotation, as the parser's does. Annotation and default have the
    // arguments node as parent, not the name.
    ParamBuilt build_param(Id arg, NodeId owner) {
        const pyast::Arg& a = m_.args[arg];
        ParamBuilt out{};
        NodeId n = reserve();
        set_node(n, NodeKind::AssignName, nodes::Name{intern(a.name)}, owner, a.span);
        out.name = n;
        if (a.annotation != kNoId)
            out.annotation = build_expr(a.annotation, owner);
        if (a.default_value != kNoId)
            out.default_value = build_expr(a.default_value, owner);
        return out;
    }
    // One parameter group's names and annotations (and its defaults, when it has them).
    struct ParamGroup {
        IdList names;
        OptIdList annotations;
        // Parallel to `names`, with empty entries for parameters without a default; the whole list
        // stays empty for positional groups.
        OptIdList kw_defaults;
    };
    // The positional defaults, filled in parameter order through `next`.
    struct DefaultsFill {
        IdList& list;
        // Carried from the positional-only group to the regular one, so that both write into one
        // list without overlapping.
        std::uint32_t next = 0;
    };
    // Must count exactly the defaults that param_group stores, because the list is sized from this
    // count and does not grow.
    std::uint32_t default_count(Ids group) const {
        std::uint32_t count = 0;
        for (std::uint32_t i = 0; i < group.count; ++i)
            count += m_.args[m_.at(group, i)].default_value != kNoId ? 1 : 0;
        return count;
    }
    // Positional defaults are packed into the shared list, while keyword-only ones stay aligned
    // with their names: `*, x, y=1` gives the entries none and 1. The keyword-only group is called
    // without a list to fill, so `defaults` may be null.
    ParamGroup param_group(Ids group, NodeId owner, DefaultsFill* defaults, bool keyword_only) {
        ParamGroup out{ids_of_size(group.count), opt_ids_of_size(group.count), {}};
        if (keyword_only)
            out.kw_defaults = opt_ids_of_size(group.count);
        for (std::uint32_t i = 0; i < group.count; ++i) {
            ParamBuilt p = build_param(m_.at(group, i), owner);
            out.names[i] = p.name;
            out.annotations[i] = p.annotation;
            if (defaults && p.default_value)
                defaults->list[defaults->next++] = *p.default_value;
            if (keyword_only)
                out.kw_defaults[i] = p.default_value;
        }
        return out;
    }
    // For `*args` and `**kwargs`. Without such a parameter the three results are left untouched.
    // Here the annotation's nodes come before the name's, the reverse of build_param.
    void star_param(Id arg, NodeId owner, OptAtom& name, OptNodeId& node, OptNodeId& annotation) {
        if (arg == kNoId)
            return;
        const pyast::Arg& a = m_.args[arg];
        name = intern(a.name);
        if (a.annotation != kNoId)
            annotation = build_expr(a.annotation, owner);
        NodeId n = reserve();
        set_node(n, NodeKind::AssignName, nodes::Name{*name}, owner, a.span);
        node = n;
    }

    NodeId build_arguments(Id args_id, NodeId owner, bool detect_type_comments) {
        const pyast::Arguments& pa = m_.arguments[args_id];
        NodeId id = reserve();
        // Marks this list as being built for as long as its defaults and annotations are.
        // add_named_expr_local compares an expression's parent with the top entry to see that it
        // stands directly in a parameter list.
        b_.arguments_stack.push_back(id);
        nodes::Arguments a;
        // Sized from the parser's parameters up front, not grown and then copied.
        a.defaults = ids_of_size(default_count(pa.posonlyargs) + default_count(pa.args));
        // For `def f(a, b=1, /, c=2)` the list has two places; the first group fills place 0 with
        // the 1 and the second goes on at place 1 with the 2.
        DefaultsFill defaults{a.defaults};
        ParamGroup posonly = param_group(pa.posonlyargs, id, &defaults, false);
        a.posonlyargs = std::move(posonly.names);
        a.posonly_annotations = std::move(posonly.annotations);
        ParamGroup regular = param_group(pa.args, id, &defaults, false);
        a.args = std::move(regular.names);
        a.arg_annotations = std::move(regular.annotations);
        star_param(pa.vararg, id, a.vararg, a.vararg_node, a.vararg_annotation);
        ParamGroup kwonly = param_group(pa.kwonlyargs, id, nullptr, true);
        a.kwonlyargs = std::move(kwonly.names);
        a.kwonly_annotations = std::move(kwonly.annotations);
        a.kw_defaults = std::move(kwonly.kw_defaults);
        star_param(pa.kwarg, id, a.kwarg, a.kwarg_node, a.kwarg_annotation);

        // The function or lambda has opened its scope before calling, so the top of the stack is
        // the scope the parameters belong to.
        NodeId scope = b_.scope_stack.back().first;
        auto bind_group = [&](const IdList& group) {
            for (NodeId n : group)
                scope_locals_insert(scope, b_.nodes[n].as<nodes::Name>().name, n);
        };
        bind_group(a.args);
        bind_group(a.kwonlyargs);
        bind_group(a.posonlyargs);
        // Unlike the other parameters, `*args` and `**kwargs` are bound to the arguments node and
        // not to the node of their name.
        if (a.vararg)
            scope_locals_insert(scope, *a.vararg, id);
        if (a.kwarg)
            scope_locals_insert(scope, *a.kwarg, id);
        // Computed while `a` is still here to write to. Lambdas ask for no detection, and their
        // flags keep the default.
        if (detect_type_comments)
            compute_type_comment_flags(pa, a);
        b_.arguments_stack.pop_back();
        set_node_without_position(id, NodeKind::Arguments, std::move(a), owner);
        return id;
    }

    // The furthest end among the name, the annotation and the default. The search for comments
    // starts there, so that a '#' inside a default such as `b="#"` is not taken for one.
    std::uint32_t param_end(Id arg) const {
        const pyast::Arg& a = m_.args[arg];
        std::uint32_t end = std::max(a.span.end, a.full.end);
        if (a.default_value != kNoId)
            end = std::max(end, m_.exprs[a.default_value].span.end);
        return end;
    }
    // One flag per group: 0 for positional-only, 1 for regular, 2 for keyword-only. Each covers
    // the text between the group's last parameter and the next parameter of a later group, or the
    // end of the list when none follows. For `def f(a, /, b)` flag 0 looks between `a` and `b`.
    // compute_block_end_lines reads the flags.
    void compute_type_comment_flags(const pyast::Arguments& pa, nodes::Arguments& a) {
        // Takes the candidates in the order given, which is the order they have in the source, and
        // passes over the absent ones.
        auto first_start = [&](std::initializer_list<Id> candidates) {
            for (Id c : candidates)
                if (c != kNoId)
                    return m_.args[c].span.start;
            return pa.span.end;
        };
        auto first_of = [&](Ids g) { return g.empty() ? kNoId : m_.at(g, 0); };
        // Only for a group that is not empty, as the count less one would wrap; the tests below
        // see to that.
        auto last_of = [&](Ids g) { return m_.at(g, g.count - 1); };
        if (!pa.posonlyargs.empty())
            a.type_comment_flags[0] = find_type_comment(
                param_end(last_of(pa.posonlyargs)),
                first_start({first_of(pa.args), pa.vararg, first_of(pa.kwonlyargs), pa.kwarg}));
        if (!pa.args.empty())
            a.type_comment_flags[1] =
                find_type_comment(param_end(last_of(pa.args)),
                                  first_start({pa.vararg, first_of(pa.kwonlyargs), pa.kwarg}));
        if (!pa.kwonlyargs.empty())
            a.type_comment_flags[2] =
                find_type_comment(param_end(last_of(pa.kwonlyargs)), first_start({pa.kwarg}));
    }

    // Between two parameters only commas, '*', '/', blanks and comments can stand, so the
    // comments there are found by scanning the text for '#'.
    bool find_type_comment(std::uint32_t from, std::uint32_t to) const {
        std::string_view src = b_.source;
        // The range may be empty or end before it starts; then nothing is scanned and the answer
        // is no.
        to = std::min<std::uint32_t>(to, static_cast<std::uint32_t>(src.size()));
        for (std::uint32_t i = from; i < to; ++i) {
            if (src[i] != '#')
                continue;
            auto nl = src.find('\n', i);
            std::string_view comment =
                src.substr(i, (nl == std::string_view::npos ? src.size() : nl) - i);
            if (!comment.empty() && comment.back() == '\r')
                comment.remove_suffix(1);
            // The first type comment found decides, whatever follows it. It counts only if its
            // text parses and begins with an expression statement: `# type: int` does, `# type: x
            // = 1` does not.
            if (auto type = parse_type_comment(comment)) {
                // Kept in a variable because the parsed module holds views into it.
                std::string text(*type);
                auto parsed = pyast::parse_module(text);
                const auto* mod = std::get_if<pyast::Module>(&parsed);
                return mod && !mod->body.empty() &&
                       std::holds_alternative<pyast::ExprStmt>(
                           mod->stmts[mod->at(mod->body, 0)].data);
            }
            // Moves to the end of the comment, so that a second '#' within it does not start
            // another one: `# see # type: int` is a single plain comment.
            i += static_cast<std::uint32_t>(comment.size());
        }
        return false;
    }

    // ---- patterns ----------------------------------------------------------------------

    NodeId capture(std::string_view name, NodeId parent, Span span) {
        // The new name node takes the range of the whole pattern it is given, since the parser
        // records none for the name, and is bound like any assignment.
        NodeId a = reserve();
        Atom atom = intern(name);
        set_node(a, NodeKind::AssignName, nodes::Name{atom}, parent, span);
        add_local(atom, a);
        return a;
    }
    IdList build_patterns(Ids list, NodeId parent) {
        IdList out = ids_of_size(list.count);
        for (std::uint32_t i = 0; i < list.count; ++i)
            out[i] = build_pattern(m_.at(list, i), parent);
        return out;
    }
    // Works like build_stmt: it reserves the id, then lets the record's type pick the `pattern`
    // overload.
    NodeId build_pattern(Id pid, NodeId parent) {
        const pyast::Pattern& p = m_.patterns[pid];
        NodeId id = reserve();
        std::visit([&](const auto& d) { pattern(id, p.span, d, parent); }, p.data);
        return id;
    }
    void pattern(NodeId id, Span span, const pyast::MatchValue& d, NodeId parent) {
        set_node(id, NodeKind::MatchValue, nodes::Value{build_expr(d.value, id)}, parent, span);
    }
    void pattern(NodeId id, Span span, const pyast::MatchSingleton& d, NodeId parent) {
        set_node(id, NodeKind::MatchSingleton, nodes::Const{d.value}, parent, span);
    }
    void pattern(NodeId id, Span span, const pyast::MatchSequence& d, NodeId parent) {
        set_node(id, NodeKind::MatchSequence, nodes::Patterns{build_patterns(d.patterns, id)},
                 parent, span);
    }
    void pattern(NodeId id, Span span, const pyast::MatchOr& d, NodeId parent) {
        set_node(id, NodeKind::MatchOr, nodes::Patterns{build_patterns(d.patterns, id)}, parent,
                 span);
    }
    void pattern(NodeId id, Span span, const pyast::MatchMapping& d, NodeId parent) {
        nodes::MatchMapping m;
        m.keys = build_exprs(d.keys, id);
        m.patterns = build_patterns(d.patterns, id);
        if (d.has_rest)
            m.rest = capture(d.rest, id, span);
        set_node(id, NodeKind::MatchMapping, std::move(m), parent, span);
    }
    void pattern(NodeId id, Span span, const pyast::MatchClass& d, NodeId parent) {
        nodes::MatchClass m;
        m.cls = build_expr(d.cls, id);
        m.patterns = build_patterns(d.patterns, id);
        m.kwd_patterns = ids_of_size(d.kwd_patterns.count);
        m.kwd_attrs.reserve(d.kwd_patterns.count);
        // Attributes and patterns stay parallel: for `P(x=a)` entry 0 holds `x` in one list and
        // the pattern for `a` in the other.
        for (std::uint32_t i = 0; i < d.kwd_patterns.count; ++i) {
            m.kwd_attrs.push_back(intern(d.kwd_attrs[i]));
            m.kwd_patterns[i] = build_pattern(m_.at(d.kwd_patterns, i), id);
        }
        set_node(id, NodeKind::MatchClass, std::move(m), parent, span);
    }
    void pattern(NodeId id, Span span, const pyast::MatchStar& d, NodeId parent) {
        nodes::MatchStar m;
        if (d.has_name)
            m.name = capture(d.name, id, span);
        set_node(id, NodeKind::MatchStar, m, parent, span);
    }
    void pattern(NodeId id, Span span, const pyast::MatchAs& d, NodeId parent) {
        nodes::MatchAs m;
        // In `[x] as y` the inner pattern is built first, so `x` is bound before `y`. The wildcard
        // `_` has neither part and gives a record with both empty.
        if (d.pattern != kNoId)
            m.pattern = build_pattern(d.pattern, id);
        if (d.has_name)
            m.name = capture(d.name, id, span);
        set_node(id, NodeKind::MatchAs, m, parent, span);
    }

    // ---- expressions -------------------------------------------------------------------

    IdList build_exprs(Ids list, NodeId parent) {
        IdList out = ids_of_size(list.count);
        for (std::uint32_t i = 0; i < list.count; ++i)
            out[i] = build_expr(m_.at(list, i), parent);
        return out;
    }

    // Calls itself through the overloads once for each level of nesting, so the stack needed grows
    // with the depth of the expression. Callers test optional children for kNoId first.
    NodeId build_expr(Id eid, NodeId parent) {
        const pyast::Expr& e = m_.exprs[eid];
        NodeId id = reserve();
        std::visit([&](const auto& d) { expr(id, e.span, d, parent); }, e.data);
        return id;
    }

    void expr(NodeId id, Span span, const pyast::BoolOp& d, NodeId parent) {
        nodes::BoolOp o;
        o.op = d.op;
        o.values = build_exprs(d.values, id);
        set_node(id, NodeKind::BoolOp, std::move(o), parent, span);
    }
    void expr(NodeId id, Span span, const pyast::NamedExpr& d, NodeId parent) {
        nodes::NamedExpr n;
        const pyast::Expr& target = m_.exprs[d.target];
        // A name target is built by hand, because the overload for names would bind it in the
        // innermost scope, and that may be a comprehension. The binding goes through
        // add_named_expr_local instead.
        if (const auto* name = std::get_if<pyast::Name>(&target.data)) {
            NodeId t = reserve();
            Atom atom = intern(name->id);
            set_node(t, NodeKind::AssignName, nodes::Name{atom}, id, target.span);
            add_named_expr_local(atom, t, parent);
            n.target = t;
        } else {
            n.target = build_expr(d.target, id);
        }
        n.value = build_expr(d.value, id);
        b_.named_exprs.push_back(id);
        set_node(id, NodeKind::NamedExpr, n, parent, span);
    }
    // Binds the target of `:=` in the nearest scope that is not a comprehension: for `[(n := x)
    // for x in y]` inside a function, `n` belongs to the function and `x` to the comprehension.
    // Names declared `global` go to the module first of all.
    void add_named_expr_local(Atom name, NodeId target, NodeId parent) {
        if (!b_.global_names.empty() && b_.global_names.back().count(name)) {
            scope_locals_insert(0, name, target);
            return;
        }
        // A default is evaluated outside the function it belongs to, but the function's scope is
        // already open then. For `def f(a=(n := 1))` at module level, the scope of `f` is passed
        // over once and `n` goes to the module. Only an expression directly below the arguments
        // node is treated so.
        bool skip_one = !b_.arguments_stack.empty() && b_.arguments_stack.back() == parent;
        for (auto it = b_.scope_stack.rbegin(); it != b_.scope_stack.rend(); ++it) {
            if (it->second)
                continue;
            // The module's scope is not passed over, so there is a scope left to bind in.
            if (skip_one && it->first != 0) {
                skip_one = false;
                continue;
            }
            scope_locals_insert(it->first, name, target);
            return;
        }
    }
    void expr(NodeId id, Span span, const pyast::BinOp& d, NodeId parent) {
        nodes::BinOp o;
        o.left = build_expr(d.left, id);
        o.right = build_expr(d.right, id);
        o.op = d.op;
        set_node(id, NodeKind::BinOp, std::move(o), parent, span);
    }
    void expr(NodeId id, Span span, const pyast::UnaryOp& d, NodeId parent) {
        nodes::UnaryOp o;
        o.op = d.op;
        o.operand = build_expr(d.operand, id);
        set_node(id, NodeKind::UnaryOp, std::move(o), parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Lambda& d, NodeId parent) {
        // Opens a scope for the parameters but no set of `global` names: those of the function
        // around it still apply.
        open_scope(id, false);
        nodes::Lambda l;
        l.args = build_arguments(d.args, id, false);
        l.body = build_expr(d.body, id);
        close_scope();
        set_node(id, NodeKind::Lambda, l, parent, span);
    }
    void expr(NodeId id, Span span, const pyast::IfExp& d, NodeId parent) {
        nodes::IfExp e;
        e.test = build_expr(d.test, id);
        e.body = build_expr(d.body, id);
        e.orelse = build_expr(d.orelse, id);
        set_node(id, NodeKind::IfExp, e, parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Dict& d, NodeId parent) {
        nodes::Dict out;
        out.items.reserve(d.values.count);
        for (std::uint32_t i = 0; i < d.values.count; ++i) {
            Id key = m_.at(d.keys, i), value = m_.at(d.values, i);
            nodes::DictItem item{};
            // A `**value` entry has no key. An empty DictUnpack node stands in for it, so every
            // item has both a key and a value; it takes the range of the value. In `{**a, 'b': 1}`
            // item 0 has such a key with the range of `a`.
            if (key == kNoId) {
                item.key = reserve();
                set_node(item.key, NodeKind::DictUnpack, nodes::Empty{}, id, m_.exprs[value].span);
            } else {
                item.key = build_expr(key, id);
            }
            item.value = build_expr(value, id);
            out.items.push_back(item);
        }
        set_node(id, NodeKind::Dict, std::move(out), parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Set& d, NodeId parent) {
        // Shares its record with lists and tuples. A set cannot be assigned to, so its context is
        // fixed.
        set_node(id, NodeKind::Set, nodes::Elts{build_exprs(d.elts, id), ExprContext::Load}, parent,
                 span);
    }
    // The caller has opened the comprehension's scope, and the targets are bound there when their
    // names are built.
    IdList build_comprehensions(Ids gens, NodeId owner) {
        IdList out = ids_of_size(gens.count);
        for (std::uint32_t i = 0; i < gens.count; ++i) {
            const pyast::Comprehension& c = m_.comprehensions[m_.at(gens, i)];
            NodeId id = reserve();
            nodes::Comprehension out_c;
            out_c.target = build_expr(c.target, id);
            out_c.iter = build_expr(c.iter, id);
            out_c.ifs = build_exprs(c.ifs, id);
            out_c.is_async = c.is_async;
            set_node_without_position(id, NodeKind::Comprehension, std::move(out_c), owner);
            out[i] = id;
        }
        return out;
    }
    void comp(NodeId id, NodeKind kind, Id elt, Ids gens, NodeId parent, Span span) {
        open_scope(id, true);
        nodes::Comp c;
        // The generators are built before the element although they come after it in the text, so
        // the targets are bound first. Ids here therefore do not follow the source order.
        c.generators = build_comprehensions(gens, id);
        c.elt = build_expr(elt, id);
        close_scope();
        set_node(id, kind, std::move(c), parent, span);
    }
    void expr(NodeId id, Span span, const pyast::ListComp& d, NodeId parent) {
        comp(id, NodeKind::ListComp, d.elt, d.generators, parent, span);
    }
    void expr(NodeId id, Span span, const pyast::SetComp& d, NodeId parent) {
        comp(id, NodeKind::SetComp, d.elt, d.generators, parent, span);
    }
    void expr(NodeId id, Span span, const pyast::GeneratorExp& d, NodeId parent) {
        comp(id, NodeKind::GeneratorExp, d.elt, d.generators, parent, span);
    }
    // The same steps as `comp`, written out because the record has a key and a value in place of
    // one element.
    void expr(NodeId id, Span span, const pyast::DictComp& d, NodeId parent) {
        open_scope(id, true);
        nodes::DictComp c;
        c.generators = build_comprehensions(d.generators, id);
        c.key = build_expr(d.key, id);
        c.value = build_expr(d.value, id);
        close_scope();
        set_node(id, NodeKind::DictComp, std::move(c), parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Await& d, NodeId parent) {
        set_node(id, NodeKind::Await, nodes::Value{build_expr(d.value, id)}, parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Yield& d, NodeId parent) {
        nodes::OptValue y;
        if (d.value != kNoId)
            y.value = build_expr(d.value, id);
        set_node(id, NodeKind::Yield, y, parent, span);
    }
    void expr(NodeId id, Span span, const pyast::YieldFrom& d, NodeId parent) {
        set_node(id, NodeKind::YieldFrom, nodes::Value{build_expr(d.value, id)}, parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Compare& d, NodeId parent) {
        nodes::Compare c;
        c.left = build_expr(d.left, id);
        // Each entry pairs an operator with the operand to its right: `a < b <= c` has `a` on the
        // left and the entries `<` with `b` and `<=` with `c`. The parser's two lists must have
        // the same length.
        c.ops = CompactList<nodes::CompareEntry>::of_size(d.comparators.count, b_.nodes.arena());
        for (std::uint32_t i = 0; i < d.comparators.count; ++i)
            c.ops[i] = {d.ops[i], build_expr(m_.at(d.comparators, i), id)};
        set_node(id, NodeKind::Compare, std::move(c), parent, span);
    }
    // Used for calls and for class headers. For `**value` the name stays empty; the value's parent
    // is the keyword node.
    NodeId build_keyword(const pyast::Keyword& kw, NodeId parent) {
        NodeId k = reserve();
        nodes::Keyword out;
        if (kw.has_arg)
            out.arg = intern(kw.arg);
        out.value = build_expr(kw.value, k);
        set_node(k, NodeKind::Keyword, out, parent, kw.span);
        return k;
    }
    void expr(NodeId id, Span span, const pyast::Call& d, NodeId parent) {
        nodes::Call c;
        c.func = build_expr(d.func, id);
        c.args = build_exprs(d.args, id);
        c.keywords = ids_of_size(d.keywords.count);
        for (std::uint32_t i = 0; i < d.keywords.count; ++i)
            c.keywords[i] = build_keyword(m_.keywords[m_.at(d.keywords, i)], id);
        set_node(id, NodeKind::Call, std::move(c), parent, span);
    }
    void expr(NodeId id, Span span, const pyast::FormattedValue& d, NodeId parent) {
        nodes::FormattedValue f;
        f.value = build_expr(d.value, id);
        f.conversion = d.conversion;
        if (d.format_spec != kNoId)
            f.format_spec = build_expr(d.format_spec, id);
        set_node(id, NodeKind::FormattedValue, f, parent, span);
    }

    // An f-string keeps the parser's pieces: literal text already merged, the text of
    // `{expr=}` fields, and the empty piece that ends a format spec whose last element
    // is a replacement field, each with the parser's range.
    void expr(NodeId id, Span span, const pyast::JoinedStr& d, NodeId parent) {
        set_node(id, NodeKind::JoinedStr, nodes::JoinedStr{build_exprs(d.values, id)}, parent,
                 span);
    }

    void expr(NodeId id, Span span, const pyast::Constant& d, NodeId parent) {
        // A str whose escapes yield a surrogate comes from the parser as code points
        // already (the literal decoder's one reading of escapes).
        ConstValue value = d.value;
        if (value.tag() == ConstTag::Str || value.tag() == ConstTag::StrCodePoints) {
            if (!d.parts.empty()) {
                const pyast::StrPart& first = m_.str_parts[m_.at(d.parts, 0)];
                // The flag covers both 'u' and 'U', so the source is looked at to record only the
                // small letter. The first literal alone decides: `u'a' 'b'` is recorded, `U'a'`
                // and `'a' u'b'` are not.
                if ((first.flags & pyast::kStrU) && b_.source[first.span.start] == 'u')
                    b_.u_prefixed_consts.insert(id);
            }
        }
        set_node(id, NodeKind::Const, nodes::Const{std::move(value)}, parent, span);
    }

    void expr(NodeId id, Span span, const pyast::Attribute& d, NodeId parent) {
        nodes::Attribute a;
        a.value = build_expr(d.value, id);
        a.attrname = intern(d.attr);
        // For attributes and names the context selects the node's kind. Subscripts, starred
        // expressions, lists and tuples have one kind and keep the context in the record.
        ExprContext ctx = context_of(d.ctx);
        NodeKind kind = ctx == ExprContext::Store ? NodeKind::AssignAttr
                        : ctx == ExprContext::Del ? NodeKind::DelAttr
                                                  : NodeKind::Attribute;
        set_node(id, kind, a, parent, span);
        if (kind == NodeKind::AssignAttr)
            b_.assign_attrs.push_back(id);
    }
    void expr(NodeId id, Span span, const pyast::Subscript& d, NodeId parent) {
        nodes::Subscript s;
        s.value = build_expr(d.value, id);
        s.slice = build_expr(d.slice, id);
        s.ctx = context_of(d.ctx);
        set_node(id, NodeKind::Subscript, s, parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Starred& d, NodeId parent) {
        set_node(id, NodeKind::Starred, nodes::Starred{build_expr(d.value, id), context_of(d.ctx)},
                 parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Name& d, NodeId parent) {
        Atom atom = intern(d.id);
        ExprContext ctx = context_of(d.ctx);
        NodeKind kind = ctx == ExprContext::Store ? NodeKind::AssignName
                        : ctx == ExprContext::Del ? NodeKind::DelName
                                                  : NodeKind::Name;
        set_node(id, kind, nodes::Name{atom}, parent, span);
        // Any use but a plain read is entered in the scope, deletions included: `del x` adds its
        // node to the definitions of `x`.
        if (kind != NodeKind::Name)
            add_local(atom, id);
    }
    void expr(NodeId id, Span span, const pyast::List& d, NodeId parent) {
        set_node(id, NodeKind::List, nodes::Elts{build_exprs(d.elts, id), context_of(d.ctx)},
                 parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Tuple& d, NodeId parent) {
        set_node(id, NodeKind::Tuple, nodes::Elts{build_exprs(d.elts, id), context_of(d.ctx)},
                 parent, span);
    }
    void expr(NodeId id, Span span, const pyast::Slice& d, NodeId parent) {
        nodes::Slice s;
        if (d.lower != kNoId)
            s.lower = build_expr(d.lower, id);
        if (d.upper != kNoId)
            s.upper = build_expr(d.upper, id);
        if (d.step != kNoId)
            s.step = build_expr(d.step, id);
        set_node(id, NodeKind::Slice, s, parent, span);
    }

  private:
    TreeBuilder& b_;
    // Two cursors, because a node's start and end can be many lines apart; with one, filling in a
    // long block would throw it back and forth.
    std::uint32_t start_cursor_ = 0, end_cursor_ = 0; // line indexes for line_col
    const pyast::Module& m_;
    // An assignment that a type comment extends to the end of its line takes the blocks
    // that end with it along: parser end offset to extended end offset.
    std::unordered_map<std::uint32_t, std::uint32_t> extended_ends_;
};

// Binds the names of the queued from-imports, in source order. It needs the finished walk: it
// climbs the parents, and it finds scopes by their entry in scope_locals.
void register_import_froms(TreeBuilder& b, const ModuleFacts& facts) {
    const StarImportTable* table = facts.star_imports;
    for (const auto& pending : b.pending_import_froms) {
        // The binding scope: the nearest scope at or above the statement's parent.
        NodeId scope = b.nodes[pending.node].parent;
        // For an import inside an `if` in a function, the `if` has no map, so the climb goes on to
        // the function. Comprehensions are passed over. The root is its own parent, which ends the
        // loop at the latest there.
        for (;;) {
            const Node& n = b.nodes[scope];
            if (!is_comprehension_scope_kind(n.kind) && b.scope_locals.count(scope))
                break;
            if (n.parent == scope)
                break;
            scope = n.parent;
        }
        const auto& f = b.nodes[pending.node].as<nodes::ImportFrom>();
        // A name declared `global` before the import goes to the module, any other to the scope
        // found. Both lead to the import statement's node.
        auto bind = [&](Atom name) {
            NodeId target = pending.globals.count(name) ? 0 : scope;
            scope_map(b, target)[name].push_back(pending.node);
        };
        for (const auto& alias : f.names) {
            if (b.atoms.text(alias.name) == "*") {
                std::string module(b.atoms.text(f.modname));
                if (f.level) {
                    // A relative star needs the table, the permission in the facts and a name that
                    // can be resolved. If one of them is missing, the star binds nothing.
                    auto absolute = table && facts.star_imports_relative
                                        ? relative_star_source(facts, *f.level, module)
                                        : std::nullopt;
                    if (!absolute)
                        continue;
                    module = std::move(*absolute);
                }
                // When there is a table it alone decides: a module it does not list binds no
                // names, and star_import_names is asked only without one.
                if (table) {
                    auto row = table->find(module);
                    if (row != table->end())
                        for (const auto& n : row->second)
                            bind(intern_atom(b.atoms, n));
                } else if (const auto* names = star_import_names(module)) {
                    for (auto n : *names)
                        bind(intern_atom(b.atoms, n));
                }
                continue;
            }
            // `from m import a as b` binds `b`.
            bind(alias.asname ? *alias.asname : alias.name);
        }
    }
}

} // namespace

// Resolves a relative import against the module's own name, for levels of 1 and up. From module
// `pkg.sub.mod`, level 2 with `x` drops two components and gives `pkg.x`. From package `pkg.sub`,
// level 1 drops none and gives `pkg.sub.x`. Without a `modname` the package itself is the result.
std::optional<std::string> relative_star_source(const ModuleFacts& facts, std::uint32_t level,
                                                std::string_view modname) {
    std::string base = facts.name;
    // A module's package is its name less the last component; each further dot climbs one.
    for (std::uint32_t up = facts.is_package ? 1 : 0; up < level; ++up) {
        auto dot = base.rfind('.');
        // No component is left to drop: module `mod` with level 1 has no package, so there is no
        // result.
        if (dot == std::string::npos)
            return std::nullopt;
        base.erase(dot);
    }
    if (!modname.empty()) {
        base += '.';
        base += modname;
    }
    return base;
}

// Gives the text after `# type:` as a view into `c`; blanks before and after `type:` are optional,
// and those at the end are kept. `#type:int` and `#  type:  int` both give `int`. With nothing
// after the colon the result is present but empty.
std::optional<std::string_view> parse_type_comment(std::string_view c) {
    if (c.empty() || c[0] != '#')
        return std::nullopt;
    std::size_t i = 1;
    while (i < c.size() && (c[i] == ' ' || c[i] == '\t'))
        ++i;
    if (i >= c.size() || c.size() - i < 5 || c.substr(i, 5) != "type:")
        return std::nullopt;
    i += 5;
    while (i < c.size() && (c[i] == ' ' || c[i] == '\t'))
        ++i;
    std::string_view candidate = c.substr(i);
    if (candidate == "ignore")
        return std::nullopt;
    // `ignore` counts as the directive if no letter or digit follows it: `ignore[x]` and `ignore #
    // why` give nothing, while `ignored` is a type's name and is returned.
    if (candidate.size() > 6 && candidate.substr(0, 6) == "ignore") {
        char next = candidate[6];
        bool alnum = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                     (next >= '0' && next <= '9');
        if (!alnum)
            return std::nullopt;
    }
    return candidate;
}

namespace {

// About one tree node per parser record (import names and with-items live in their
// statement's record); the parser's backtracking leaves a few records no node takes, and a
// few constructs build nodes of their own.
std::size_t estimated_node_count(const pyast::Module& m) {
    // Serves only to reserve memory, so it need not be exact. For 3200 records it gives 3200 + 100
    // + 16 = 3316.
    std::size_t records = m.stmts.size() + m.exprs.size() + m.patterns.size() + m.arguments.size() +
                          m.args.size() + m.keywords.size() + m.comprehensions.size() +
                          m.handlers.size() + m.match_cases.size() + m.type_params.size();
    return records + records / 32 + 16;
}

// The bytes of child lists and boxed records a tree takes per estimated node, a little below
// nearly every module's: the arena's first block then fits most of them, and the few
// blocks after it leave a short tail.
constexpr std::size_t kArenaBytesPerNode = 9;
// The same for the scope maps, which last only as long as the build: room to spare costs
// nothing after it, a block too few costs a call.
constexpr std::size_t kScratchBytesPerNode = 16;

} // namespace

// The order of the steps matters: the walk, the root, the passes that need the whole tree, and
// only then the move into the result. `source` must be the text the module was parsed from, since
// all its ranges are offsets there.
Tree build_module(const pyast::Module& module, std::string_view source, const ModuleFacts& facts) {
    TreeBuilder b;
    b.module = &module;
    b.source = source;
    b.line_starts = compute_line_starts(source);
    const std::size_t estimate = estimated_node_count(module);
    b.nodes.reserve(estimate);
    b.nodes.arena().plan(estimate * kArenaBytesPerNode);
    b.scratch.plan(estimate * kScratchBytesPerNode);
    Builder builder(b);
    // The first reservation, so the root gets id 0. The rest of the build relies on that number
    // for the module's scope.
    builder.reserve();
    scope_map(b, 0);
    // The module's scope lies at the bottom of the stack for the whole walk and is not marked as a
    // comprehension, so every search for a scope to bind in ends here.
    b.scope_stack.emplace_back(0, false);

    nodes::Module m;
    m.body = builder.build_body_without_docstring(module.body, 0, m.doc_node);
    // Only statements directly in the module's body are looked at. The imported name is kept, not
    // the one given with `as`.
    for (NodeId s : m.body) {
        const Node& n = b.nodes[s];
        if (n.kind != NodeKind::ImportFrom)
            continue;
        const auto& f = n.as<nodes::ImportFrom>();
        if (b.atoms.text(f.modname) != "__future__")
            continue;
        for (const auto& a : f.names)
            m.future_imports.push_back(a.name);
    }
    m.name = facts.name;
    m.file = facts.path;
    m.package = facts.is_package;
    // The root is filled in after the walk, when its body and docstring are known.
    Node& root = b.nodes[0];
    root.kind = NodeKind::Module;
    root.payload.emplace<Box<nodes::Module>>(std::move(m), b.nodes.arena());
    // Being its own parent marks the root: the loops that climb the tree stop on that test.
    root.parent = 0;
    b.nodes.set_position(0, {.lineno = 0, .col_offset = 0, .end_lineno = 0, .end_col_offset = -1});

    // Needs the root's parent set above, or its climb would have no defined end.
    register_import_froms(b, facts);
    bind_attribute_assignments(b);
    apply_build_transforms(b);

    Tree tree;
    // The lists and boxes of the nodes lie in the arena that moves along with them. The scope maps
    // lie in the builder's scratch memory, so they are converted below instead of moved.
    tree.nodes = std::move(b.nodes);
    tree.atoms = std::move(b.atoms);
    tree.scope_locals = ScopeLocals(b.scope_locals);
    // A tree without a definition, a u-prefixed string or a stripped parameter makes no
    // extras record.
    if (!b.position_overrides.empty() || !b.u_prefixed_consts.empty() ||
        !b.draw_stripped_functions.empty()) {
        TreeExtras& extras = tree.extras.write();
        extras.position_overrides = NodeValues<KeywordPosition>(std::move(b.position_overrides));
        extras.u_prefixed_consts = std::move(b.u_prefixed_consts);
        extras.draw_stripped_functions = std::move(b.draw_stripped_functions);
    }
    compute_block_end_lines(tree, 0);
    // Kept for the whole run: give back what the estimate overshot, and the growth room
    // of the identifier texts.
    if (tree.nodes.capacity() > tree.nodes.size())
        tree.nodes.shrink_to_fit();
    tree.atoms.shrink_to_fit();
    return tree;
}

// Flattened: this pass reads and sets a position and walks the children of every node,
// and the compiler kept the position and list helpers out of line, a call each.
[[gnu::flatten]] void compute_block_end_lines(Tree& tree, NodeId root) {
    // Iterative, so that deep trees cannot exhaust the thread's stack: a node is
    // entered (its line fixed up), then left once all its children are done.
    struct Frame {
        NodeId id;
        bool entered;
        bool has_children = false; // set on entry, with the last child, for the exit
        NodeId last_child = 0;
    };
    std::vector<Frame> stack{{root, false}};
    while (!stack.empty()) {
        // A copy, because the pushes below can move the stack's memory. Changes to the frame
        // therefore go through the stack itself.
        Frame f = stack.back();
        const Node& n = tree.nodes.at(f.id);
        if (!f.entered) {
            stack.back().entered = true;
            // A node without a position gets a line. First its chain of first children is followed
            // down to a node that has one: for the parameters of `def f(a):` that is `a`. If the
            // chain ends before that, as with `def f():`, the nearest positioned ancestor gives
            // the line.
            if (n.parent != f.id && tree.nodes.col_offset(f.id) == -1) {
                std::uint32_t line = 0;
                NodeId cur = f.id;
                bool found = false;
                for (;;) {
                    if (tree.nodes.col_offset(cur) != -1) {
                        line = tree.position(cur).lineno;
                        found = true;
                        break;
                    }
                    const std::optional<NodeId> first = first_child(tree, cur);
                    if (!first)
                        break;
                    cur = *first;
                }
                if (!found) {
                    NodeId a = n.parent;
                    for (;;) {
                        // Stops at the root even if it had no position, as there is nothing above
                        // it.
                        if (tree.nodes[a].parent == a || tree.nodes.col_offset(a) != -1) {
                            line = tree.position(a).lineno;
                            break;
                        }
                        a = tree.nodes[a].parent;
                    }
                }
                // A parameter list does not start above the line given to its function or lambda.
                if (n.kind == NodeKind::Arguments)
                    line = std::max(line, tree.position(n.parent).lineno);
                NodePosition at = tree.position(f.id);
                // Only the line is set. The column stays -1, so a search that comes through this
                // node goes on past it to one with a real position.
                at.lineno = line;
                tree.set_position(f.id, at);
            }
            // An index and not a pointer, since the stack can move while children are pushed. The
            // node's own frame is the one just before it.
            const std::size_t first = stack.size();
            for_each_child(tree, f.id, [&](NodeId child) { stack.push_back({child, false}); });
            if (stack.size() > first) {
                stack[first - 1].has_children = true;
                // Read before the reversal. Children A, B and C are pushed in that order, C is
                // noted as the last, and the reversed stack has A on top, so they are visited from
                // first to last.
                stack[first - 1].last_child = stack.back().id;
                std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
            }
            continue;
        }
        // On this second visit all children have their block ends, which the cases below read.
        stack.pop_back();
        const NodePosition at = tree.position(f.id);
        auto block_end = [&](NodeId id) { return tree.nodes.block_end_line(id); };
        std::uint32_t end = 0;
        // The module ends where its last statement does. With only a docstring it ends with that,
        // and when it is empty it keeps its own line, 0.
        if (n.kind == NodeKind::Module) {
            const auto& m = n.as<nodes::Module>();
            if (!m.body.empty()) {
                end = block_end(m.body.back());
            } else if (m.doc_node) {
                const NodePosition d = tree.position(*m.doc_node);
                end = d.end_lineno ? d.end_lineno : d.lineno;
            } else {
                end = at.lineno;
            }
        } else if (n.kind == NodeKind::Arguments) {
            const auto& a = n.as<nodes::Arguments>();
            // The first group present, in the order positional-only, keyword-only, regular,
            // decides alone. Its flag gives 1 in place of the node's line. Without such parameters
            // an annotation on `**kwargs` is asked first, then one on `*args`.
            if (!a.posonlyargs.empty())
                end = a.type_comment_flags[0] ? 1 : at.lineno;
            else if (!a.kwonlyargs.empty())
                end = a.type_comment_flags[2] ? 1 : at.lineno;
            else if (!a.args.empty())
                end = a.type_comment_flags[1] ? 1 : at.lineno;
            else if (a.kwarg_annotation)
                end = block_end(*a.kwarg_annotation);
            else if (a.vararg_annotation)
                end = block_end(*a.vararg_annotation);
            else
                end = at.lineno;
        } else if (at.end_lineno != 0) {
            // Most nodes come from a range in the source and use their own end. The others, such
            // as match cases, take the end of their last child, or their own line if they have no
            // children.
            end = at.end_lineno;
        } else if (f.has_children) {
            end = block_end(f.last_child);
        } else {
            end = at.lineno;
        }
        tree.nodes.set_block_end_line(f.id, end);
    }
}

BuildOutcome parse_and_build(std::string_view source, const ModuleFacts& facts) {
    // For callers without a use for the tokens, which are dropped on return.
    std::vector<pylex::LexToken> tokens;
    return parse_and_build(source, facts, tokens);
}

BuildOutcome parse_and_build(std::string_view source, const ModuleFacts& facts,
                             std::vector<pylex::LexToken>& tokens) {
    BuildOutcome out;
    auto parsed = pyast::parse_module(source, tokens);
    // On a syntax error the tree stays unset and the message and place are filled in, so callers
    // can tell the outcomes apart by the tree.
    if (auto* err = std::get_if<pyast::ParseError>(&parsed)) {
        out.error_message = err->message;
        out.error_line = err->line;
        out.error_column = err->column;
        return out;
    }
    // The parser's module ends with this function. The tree does not depend on it, because
    // identifiers were interned and constants copied during the build.
    out.tree = build_module(std::get<pyast::Module>(parsed), source, facts);
    attach_type_comments(*out.tree, source, tokens);
    return out;
}

std::string dump_source_tree(std::string_view source, const ModuleFacts& facts) {
    BuildOutcome built = parse_and_build(source, facts);
    if (!built.tree)
        return "SYNTAXERROR " + std::to_string(built.error_line) + ":" +
               std::to_string(built.error_column) + " " + built.error_message + "\n";
    std::string out;
    dump_tree(*built.tree, 0, 0, out);
    return out;
}

} // namespace vexorin
