/*
 * Decides from a node's place in the syntax tree whether it stands on an exclusive branch, under
 * an exception guard, under a type-checking test, or inside an annotation, type parameter or
 * parameter default. Typically the code climbs the parents and looks at the kinds it meets, or
 * asks which field of a parent holds the child. Functions without a CheckerCache compare names as
 * written; those with one also infer values, so an alias of contextlib.suppress or typing can be
 * recognised. A GNode pairs a module with a node id, and the two must be kept together whenever a
 * child is followed.
 */
#include "pycheckers/common/guards.h"

#include <algorithm>
#include <unordered_map>

#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using K = NodeKind;

NodeKind kind_of(const ModuleGraph& graph, GNode g) {
    return node_lookup::graph_node(graph, g).kind;
}

bool is_try_kind(NodeKind k) {
    return k == K::Try || k == K::TryStar;
}

// The atom is resolved in the tree of the node's own module, so `g` must be the node the atom was
// read from.
std::string_view identifier(const ModuleGraph& graph, GNode g, Atom atom) {
    return atom_view(module_tree(graph, g.m), atom);
}

// The nearest common ancestor of a and b, with the child of it on each path.
struct CommonAncestor {
    GNode at, child_a, child_b;
};

// Notes for each proper ancestor of a the child that leads to a, then climbs from b until it meets
// one of them. The first hit is the nearest. When a and b are the same node, or one lies inside
// the other, the hit is above both and the two children are equal, so the branch tests see one
// branch. Nothing when the two climbs never meet.
std::optional<CommonAncestor> common_ancestor(const ModuleGraph& graph, GNode a, GNode b) {
    std::unordered_map<GNode, GNode, FxHash> child_on_a_path;
    ParentClimb climb_a(graph, a);
    GNode from = a;
    while (std::optional<GNode> up = node_lookup::climb_parent(climb_a, from)) {
        child_on_a_path.insert_or_assign(*up, from);
        from = *up;
    }
    ParentClimb climb_b(graph, b);
    from = b;
    while (std::optional<GNode> up = node_lookup::climb_parent(climb_b, from)) {
        if (auto hit = child_on_a_path.find(*up); hit != child_on_a_path.end())
            return CommonAncestor{*up, hit->second, from};
        from = *up;
    }
    return std::nullopt;
}

std::optional<std::string_view> field_of(const ModuleGraph& graph, GNode parent, GNode child) {
    return child_field_name(graph, parent, child.n);
}

// A child whose field is unknown matches no name.
bool field_is(std::optional<std::string_view> f, std::string_view name) {
    return f && *f == name;
}

// The try rules both branch tests share: two handlers, or else with a handler.
std::optional<bool> handlers_or_else_pair(std::optional<std::string_view> fa,
                                          std::optional<std::string_view> fb, GNode a, GNode b) {
    // Two handlers of one try exclude each other, but two nodes inside the same handler do not.
    if (field_is(fa, "handlers") && field_is(fb, "handlers"))
        return !(a == b);
    // The else clause runs only when the body raised nothing, so no handler runs along with it.
    if ((field_is(fa, "orelse") && field_is(fb, "handlers")) ||
        (field_is(fa, "handlers") && field_is(fb, "orelse")))
        return true;
    // Not decided here: each caller has its own rule for the body against a handler.
    return std::nullopt;
}

std::optional<Value> single_value(ModuleGraph& graph, CheckerCache& cache, GNode node) {
    return infer_single_value_cached(graph, cache, node);
}

// The class node a single value refers to.
std::optional<GNode> single_class(ModuleGraph& graph, CheckerCache& cache, GNode node) {
    // Nothing when inference gives no single value, or a value that is not a class definition,
    // such as an instance.
    std::optional<Value> v = single_value(graph, cache, node);
    if (v && v->kind() == ValueKind::NodeRef && kind_of(graph, v->node()) == K::ClassDef)
        return v->node();
    return std::nullopt;
}

// Compares the bare class name, so a class of that name from whatever module matches;
// calls_suppress asks for the qualified name instead.
bool class_named(const ModuleGraph& graph, std::optional<GNode> cls, std::string_view name) {
    if (!cls)
        return false;
    std::optional<std::string> own = node_name_string(graph, *cls);
    return own && *own == name;
}

// Whether the call's function is the class contextlib.suppress.
bool calls_suppress(ModuleGraph& graph, CheckerCache& cache, GNode call) {
    // The node must be a Call. The callee is inferred, not read as text, so an imported or renamed
    // suppress can count too.
    const NodeId func = node_lookup::graph_node(graph, call).as<nodes::Call>().func;
    std::optional<GNode> callee = single_class(graph, cache, {call.m, func});
    return callee && node_qualified_name_is(graph, *callee, "contextlib.suppress");
}

// A positional argument of a contextlib.suppress(...) call names the class.
bool suppress_args_name(ModuleGraph& graph, CheckerCache& cache, GNode call,
                        std::string_view name) {
    const NodeList args = node_lookup::graph_node(graph, call).as<nodes::Call>().args;
    for (NodeId arg : args) {
        std::optional<Value> v = single_value(graph, cache, {call.m, arg});
        // An argument without a single known value, or whose value is no node, says nothing about
        // the class and is passed over.
        if (!v || v->kind() != ValueKind::NodeRef)
            continue;
        GNode target = v->node();
        if (kind_of(graph, target) == K::ClassDef) {
            if (class_named(graph, target, name))
                return true;
        } else if (kind_of(graph, target) == K::Tuple) {
            // A tuple of classes is opened one level deep; a tuple inside it is not a class and
            // matches nothing. The elements belong to the module of the tuple, which can differ
            // from that of the call, hence target.m.
            const NodeList elts = node_lookup::graph_node(graph, target).as<nodes::Elts>().elts;
            for (NodeId e : elts)
                if (class_named(graph, single_class(graph, cache, {target.m, e}), name))
                    return true;
        }
    }
    return false;
}

// Returns a copy, so the read handle is gone before the caller starts to infer. A with statement
// not asked about yet gives an empty scan, with no items read.
WithSuppressScan suppress_scan_so_far(CheckerCache& cache, GNode with) {
    auto scans = cache.with_suppress_scans.read();
    auto found = scans->find(with);
    return found == scans->end() ? WithSuppressScan{} : found->second;
}

// Whether an item of the with statement is a contextlib.suppress(...) call naming the
// class.  Every name asked inside a with statement asks the same items' callees, and
// those answers are kept: an item's callee is inferred when a question first reaches
// that item, so a statement of n items costs n callee inferences however many names
// are asked inside it, not n per name.  Items past the first that answers stay
// unread until a question needs them, as when every question read them in turn.
bool with_items_suppress(ModuleGraph& graph, CheckerCache& cache, GNode with,
                         std::string_view name) {
    WithSuppressScan so_far = suppress_scan_so_far(cache, with);
    // Calls already known to be suppress calls come first; their arguments are checked again
    // because the name differs from question to question.
    for (NodeId call : so_far.suppress_calls)
        if (suppress_args_name(graph, cache, {with.m, call}, name))
            return true;
    const std::size_t items = node_lookup::graph_node(graph, with).as<nodes::With>().items.size();
    // Kept to tell at the end whether this question read a new item; if not, the cache is not
    // written.
    const std::size_t read_before = so_far.items_read;
    bool named = false;
    // Stops at the first item that names the class. For `with suppress(KeyError),
    // suppress(OSError)`, asking for KeyError reads one item and stores that; asking for OSError
    // then checks the stored call and goes on with the second item.
    while (!named && so_far.items_read < items) {
        // Read afresh for each item: the inferences below may grow the engine.
        const NodeId expr = node_lookup::graph_node(graph, with)
                                .as<nodes::With>()
                                .items[so_far.items_read]
                                .context_expr;
        // Raised before the item is judged, so an item that is no suppress call also counts as
        // read and is not inferred again by a later question that starts from this scan.
        ++so_far.items_read;
        const GNode call{with.m, expr};
        if (kind_of(graph, call) != K::Call || !calls_suppress(graph, cache, call))
            continue;
        // Recorded whether or not it names this class, since a later question may ask for another
        // one.
        so_far.suppress_calls.push_back(expr);
        named = suppress_args_name(graph, cache, call, name);
    }
    if (so_far.items_read != read_before)
        cache.with_suppress_scans.write()->insert_or_assign(with, std::move(so_far));
    return named;
}

// Every enclosing with statement is asked until one suppresses the class, not just the nearest.
bool with_suppresses(ModuleGraph& graph, CheckerCache& cache, GNode node, std::string_view name) {
    for (GNode a : node_ancestors(graph, node))
        if (kind_of(graph, a) == K::With && with_items_suppress(graph, cache, a, name))
            return true;
    return false;
}

bool is_import(NodeKind k) {
    return k == K::Import || k == K::ImportFrom;
}

// A bare `except:` does not count here, because handler_catches_name asks for a written type.
bool catches_import_error(const ModuleGraph& graph, GNode handler) {
    return handler_catches_name(graph, handler, "ImportError") ||
           handler_catches_name(graph, handler, "ModuleNotFoundError");
}

// The constant False as a Python bool.
bool is_false_constant(const ModuleGraph& graph, const std::optional<Value>& v) {
    if (!v)
        return false;
    // The bool alternative is asked for by type, so the integer 0 is not taken for False.
    const ConstValue* c = value_constant_ptr(graph, *v);
    return c && std::holds_alternative<bool>(c->data) && !std::get<bool>(c->data);
}

// Yes and No end the climb in under_type_checking_test; Next sends it on to the next enclosing if.
enum class Verdict { Yes, No, Next };

// Judges a plain `TYPE_CHECKING` test by where the name comes from: an import from typing, or else
// a value that is the constant False. The node must be a Name.
Verdict type_checking_name_test(ModuleGraph& graph, CheckerCache& cache, GNode test) {
    const auto& name = node_lookup::graph_node(graph, test).as<nodes::Name>();
    if (identifier(graph, test, name.name) != "TYPE_CHECKING")
        return Verdict::Next;
    LookupResultRef found =
        cached_name_lookup(graph, test.m, test.n, intern_name(graph, "TYPE_CHECKING"));
    // The name is bound nowhere, which settles the whole question as No instead of trying an outer
    // if.
    if (found->definitions.empty())
        return Verdict::No;
    // Only the first definition found is looked at; when it is some other import or an assignment,
    // the value below decides.
    if (const GNode* def = found->definitions.front().as_node();
        def && kind_of(graph, *def) == K::ImportFrom) {
        const auto& from = node_lookup::graph_node(graph, *def).as<nodes::ImportFrom>();
        if (identifier(graph, *def, from.modname) == "typing")
            return Verdict::Yes;
    }
    // Covers code that sets `TYPE_CHECKING = False` itself instead of importing the name.
    return is_false_constant(graph, single_value(graph, cache, test)) ? Verdict::Yes
                                                                      : Verdict::Next;
}

Verdict type_checking_attribute_test(ModuleGraph& graph, CheckerCache& cache, GNode test) {
    const auto& attr = node_lookup::graph_node(graph, test).as<nodes::Attribute>();
    if (identifier(graph, test, attr.attrname) != "TYPE_CHECKING")
        return Verdict::Next;
    // The owner is inferred, so with `import typing as t` the test `t.TYPE_CHECKING` can count as
    // well.
    std::optional<Value> owner = single_value(graph, cache, {test.m, attr.value});
    if (owner && owner->kind() == ValueKind::NodeRef &&
        kind_of(graph, owner->node()) == K::Module &&
        node_lookup::graph_node(graph, owner->node()).as<nodes::Module>().name == "typing")
        return Verdict::Yes;
    return Verdict::Next;
}

// Entries may be unset, as for a parameter without an annotation, and those match nothing.
bool contains_opt(std::span<const OptNodeId> list, NodeId n) {
    return std::any_of(list.begin(), list.end(), [&](OptNodeId o) { return o && *o == n; });
}

// Whether x itself is an annotation held directly by the parent. Deeper nodes are not found here;
// is_annotation_node climbs to reach them.
bool annotates(const ModuleGraph& graph, GNode parent, GNode x) {
    // Node ids are compared below, and equal ids from two modules are different nodes.
    if (parent.m != x.m)
        return false;
    const Node& p = node_lookup::graph_node(graph, parent);
    switch (p.kind) {
    case K::FunctionDef:
    case K::AsyncFunctionDef:
        return p.as<nodes::FunctionDef>().returns == OptNodeId(x.n);
    case K::AnnAssign:
        return p.as<nodes::AnnAssign>().annotation == x.n;
    // Parameter annotations hang on the Arguments node, while the return annotation hangs on the
    // function.
    case K::Arguments: {
        const auto& a = p.as<nodes::Arguments>();
        return contains_opt(a.posonly_annotations, x.n) || contains_opt(a.arg_annotations, x.n) ||
               contains_opt(a.kwonly_annotations, x.n) || a.vararg_annotation == OptNodeId(x.n) ||
               a.kwarg_annotation == OptNodeId(x.n);
    }
    default:
        return false;
    }
}

// Nothing for a scope that has no parameters of its own, such as a module or a class.
std::optional<GNode> arguments_of(const ModuleGraph& graph, GNode function) {
    const Node& f = node_lookup::graph_node(graph, function);
    NodeId args = 0;
    if (f.kind == K::FunctionDef || f.kind == K::AsyncFunctionDef)
        args = f.as<nodes::FunctionDef>().args;
    else if (f.kind == K::Lambda)
        args = f.as<nodes::Lambda>().args;
    else
        return std::nullopt;
    if (kind_of(graph, {function.m, args}) != K::Arguments)
        return std::nullopt;
    return GNode{function.m, args};
}

} // namespace

bool are_exclusive_branches(const ModuleGraph& graph, GNode a, GNode b) {
    std::optional<CommonAncestor> x = common_ancestor(graph, a, b);
    if (!x)
        return false;
    auto fa = field_of(graph, x->at, x->child_a);
    auto fb = field_of(graph, x->at, x->child_b);
    NodeKind k = kind_of(graph, x->at);
    if (k == K::If) {
        // The test runs before either branch is chosen, so it excludes neither of them.
        if (field_is(fa, "test") || field_is(fb, "test"))
            return false;
        // What remains is body against else. An elif is an If inside the else field of the outer
        // one, so `if` and `elif` bodies also differ here.
        return fa != fb;
    }
    if (!is_try_kind(k))
        return false;
    if (auto pair = handlers_or_else_pair(fa, fb, x->child_a, x->child_b))
        return *pair;
    // Other pairs, such as body with else or anything with finally, can run one after the other
    // and are not exclusive.
    return (field_is(fa, "body") && field_is(fb, "handlers")) ||
           (field_is(fa, "handlers") && field_is(fb, "body"));
}

// Differs from are_exclusive_branches in that the body and a handler count as a pair only when
// that handler catches one of the names. Two handlers, or else with a handler, are decided without
// looking at the names. The common ancestor must be of kind Try, so TryStar gives false.
bool in_try_body_and_handler(const ModuleGraph& graph, GNode a, GNode b,
                             const std::vector<std::string>& names) {
    std::optional<CommonAncestor> x = common_ancestor(graph, a, b);
    if (!x || kind_of(graph, x->at) != K::Try)
        return false;
    auto fa = field_of(graph, x->at, x->child_a);
    auto fb = field_of(graph, x->at, x->child_b);
    if (auto pair = handlers_or_else_pair(fa, fb, x->child_a, x->child_b))
        return *pair;
    if (field_is(fa, "body") && field_is(fb, "handlers"))
        return handler_catches_any(graph, x->child_b, names);
    if (field_is(fa, "handlers") && field_is(fb, "body"))
        return handler_catches_any(graph, x->child_a, names);
    return false;
}

bool handler_catches_any(const ModuleGraph& graph, GNode handler,
                         const std::vector<std::string>& names) {
    if (kind_of(graph, handler) != K::ExceptHandler)
        return false;
    const auto& h = node_lookup::graph_node(graph, handler).as<nodes::ExceptHandler>();
    // A bare `except:` catches everything, whatever the names.
    if (!h.type)
        return true;
    // Looks for a Name node in the type expression, so `except (KeyError, OSError)` matches
    // either. The match is by spelling with no regard to base classes: `except Exception` does not
    // match "KeyError".
    return find_descendant(graph, {handler.m, *h.type},
                           [&](GNode d) {
                               const Node& node = node_lookup::graph_node(graph, d);
                               if (node.kind != K::Name)
                                   return false;
                               std::string_view id =
                                   identifier(graph, d, node.as<nodes::Name>().name);
                               return std::find(names.begin(), names.end(), id) != names.end();
                           })
        .has_value();
}

// Unlike handler_catches_any, a bare `except:` gives false: the handler must write the name.
bool handler_catches_name(const ModuleGraph& graph, GNode handler, std::string_view name) {
    if (kind_of(graph, handler) != K::ExceptHandler ||
        !node_lookup::graph_node(graph, handler).as<nodes::ExceptHandler>().type)
        return false;
    return handler_catches_any(graph, handler, {std::string(name)});
}

// A handler is a child of its try, so a node inside a handler meets the handler first; getting the
// Try means the node is in another part of it.
std::optional<GNode> enclosing_try_or_handler(const ModuleGraph& graph, GNode node) {
    for (GNode a : node_ancestors(graph, node)) {
        NodeKind k = kind_of(graph, a);
        if (k == K::Try || k == K::ExceptHandler)
            return a;
    }
    return std::nullopt;
}

bool is_exception_handled(ModuleGraph& graph, CheckerCache& cache, GNode node,
                          std::string_view name) {
    std::optional<GNode> guard = enclosing_try_or_handler(graph, node);
    // Only the nearest guard is asked. A node inside a handler is not covered by the handlers of
    // that same try, so there the with statements alone decide.
    if (guard && kind_of(graph, *guard) == K::Try) {
        const NodeList handlers = node_lookup::graph_node(graph, *guard).as<nodes::Try>().handlers;
        for (NodeId h : handlers)
            if (handler_catches_name(graph, {guard->m, h}, name))
                return true;
    }
    return with_suppresses(graph, cache, node, name);
}

bool is_import_error_guarded(const ModuleGraph& graph, GNode node) {
    std::optional<GNode> guard = enclosing_try_or_handler(graph, node);
    if (!guard)
        return false;
    GNode owner = *guard;
    // The statements on the other side of the try: its body for a node in a handler, otherwise the
    // bodies of all its handlers.
    std::vector<GNode> others;
    if (kind_of(graph, *guard) == K::ExceptHandler) {
        std::optional<GNode> t = node_lookup::node_parent(graph, *guard);
        if (!t || !is_try_kind(kind_of(graph, *t)))
            return false;
        owner = *t;
        for (NodeId s : node_lookup::graph_node(graph, owner).as<nodes::Try>().body)
            others.push_back({owner.m, s});
    } else {
        for (NodeId h : node_lookup::graph_node(graph, owner).as<nodes::Try>().handlers)
            for (NodeId s :
                 node_lookup::graph_node(graph, {owner.m, h}).as<nodes::ExceptHandler>().body)
                others.push_back({owner.m, s});
    }
    // An import on the other side marks a pair of alternatives: in `try: import a` with `except
    // ValueError: import b`, both imports count as guarded whatever the handler catches. Only
    // direct statements are seen, not imports nested deeper.
    if (std::any_of(others.begin(), others.end(),
                    [&](GNode s) { return is_import(kind_of(graph, s)); }))
        return true;
    const IdList& handlers = node_lookup::graph_node(graph, owner).as<nodes::Try>().handlers;
    return std::any_of(handlers.begin(), handlers.end(), [&](NodeId h) {
        return catches_import_error(graph, {owner.m, h});
    });
}

bool under_type_checking_test(ModuleGraph& graph, CheckerCache& cache, GNode node) {
    for (GNode a : node_ancestors(graph, node)) {
        if (kind_of(graph, a) != K::If)
            continue;
        GNode test{a.m, node_lookup::graph_node(graph, a).as<nodes::Branch>().test};
        // A test that is neither a plain name nor an attribute, such as `not TYPE_CHECKING`, stays
        // at Next and the climb goes on.
        Verdict v = Verdict::Next;
        if (kind_of(graph, test) == K::Name)
            v = type_checking_name_test(graph, cache, test);
        else if (kind_of(graph, test) == K::Attribute)
            v = type_checking_attribute_test(graph, cache, test);
        if (v != Verdict::Next)
            return v == Verdict::Yes;
    }
    return false;
}

bool is_python_version_check(const ModuleGraph& graph, GNode node) {
    if (kind_of(graph, node) != K::If)
        return false;
    GNode test{node.m, node_lookup::graph_node(graph, node).as<nodes::Branch>().test};
    if (kind_of(graph, test) == K::Compare) {
        GNode left{node.m, node_lookup::graph_node(graph, test).as<nodes::Compare>().left};
        // One subscript is taken off, so `sys.version_info[0] >= 3` is read like `sys.version_info
        // >= (3, 8)`. The right operand is not looked at.
        if (kind_of(graph, left) == K::Subscript)
            left = {node.m, node_lookup::graph_node(graph, left).as<nodes::Subscript>().value};
        return kind_of(graph, left) == K::Attribute &&
               node_source_text(graph, left) == "sys.version_info";
    }
    if (kind_of(graph, test) == K::Attribute) {
        std::string text = node_source_text(graph, test);
        return text == "six.PY2" || text == "six.PY3";
    }
    return false;
}

bool inside_type_params(const ModuleGraph& graph, GNode node) {
    for (GNode a : node_ancestors(graph, node)) {
        NodeKind k = kind_of(graph, a);
        // TypeAlias is in the list, so everything inside a `type X = ...` statement counts, its
        // value included.
        if (k == K::TypeVar || k == K::ParamSpec || k == K::TypeVarTuple || k == K::TypeAlias)
            return true;
    }
    return false;
}

bool is_annotation_node(const ModuleGraph& graph, GNode node) {
    GNode x = node;
    // x stays one level below p, so each step tests one link. For `int` in `def f(a: List[int])`
    // the link to the subscript fails, and the link from the subscript to the Arguments node
    // succeeds.
    for (std::optional<GNode> p = node_lookup::node_parent(graph, x); p;
         x = *p, p = node_lookup::node_parent(graph, x)) {
        if (kind_of(graph, *p) == K::Module)
            return false;
        if (annotates(graph, *p, x))
            return true;
    }
    return false;
}

bool in_parameter_defaults(const ModuleGraph& graph, GNode node, std::optional<GNode> function) {
    // Without a given function, the scope of the node itself is used.
    GNode f = function ? *function : node_scope(graph, node);
    std::optional<GNode> args = arguments_of(graph, f);
    if (!args)
        return false;
    const auto& a = node_lookup::graph_node(graph, *args).as<nodes::Arguments>();
    const auto holds = [&](NodeId d) { return subtree_holds(graph, {args->m, d}, node); };
    bool held = false;
    for (NodeId d : a.defaults)
        held = held || holds(d);
    // A keyword-only parameter without a default has an unset entry here, which must be skipped
    // before it is read.
    for (OptNodeId d : a.kw_defaults)
        held = held || (d && holds(*d));
    // Only a Name node can give true; a larger expression inside a default gives false.
    return held && kind_of(graph, node) == K::Name;
}

} // namespace vexorin
