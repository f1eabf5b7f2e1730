// Function definition errors (nonlocal and global together, use before a global
// statement, generator and return in __init__, duplicate parameters) and the
// redefinition of functions, methods and classes.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/small_vec.h"
#include "pycheckers/basic/errors.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {
namespace {

using K = NodeKind;

// Pre-order over the subtree, the start node first; nodes of the skipped kinds
// (other than the start) are neither visited nor entered.  `visit` answers false to
// end the walk.
template <class Visit>
void walk_unskipped(const Tree& tree, NodeId root, KindSet skipped, Visit&& visit) {
    walk_subtree(tree, root, [&](NodeId n) {
        // Exempting the start node lets check_init_method begin at a function while nested
        // functions are skipped.
        if (n != root && skipped.has(tree.node(n).kind))
            return WalkStep::Skip;
        return visit(n) ? WalkStep::Descend : WalkStep::Stop;
    });
}

// The frame that holds a definition: its parent when that is a frame, else the
// nearest frame above; none for a node without a parent.
std::optional<GNode> holding_frame(const ModuleGraph& graph, GNode def) {
    std::optional<GNode> parent = node_parent(graph, def);
    if (!parent)
        return std::nullopt;
    return node_frame(graph, *parent);
}

// The kind of the function and its place are both tested, so a function that has no holding frame,
// or one that is not a class, does not count.
bool is_method_of_class(ModuleGraph& graph, GNode fn) {
    if (function_type(graph, fn) == FunctionKind::Function)
        return false;
    std::optional<GNode> frame = holding_frame(graph, fn);
    return frame && is_classdef(graph, *frame);
}

// The Global and Nonlocal statements of the function's own scope, in walk order;
// one walk serves both declaration checks.
std::vector<NodeId> scope_declarations(const ModuleGraph& graph, GNode fn) {
    const Tree& tree = module_tree(graph, fn.m);
    std::vector<NodeId> out;
    walk_unskipped(tree, fn.n, {}, [&](NodeId n) {
        K k = tree.node(n).kind;
        // The walk skips nothing and therefore enters nested functions too. Comparing the scope
        // with fn is what keeps their declarations out of the result.
        if ((k == K::Global || k == K::Nonlocal) && node_scope(graph, {fn.m, n}) == fn)
            out.push_back(n);
        return true;
    });
    return out;
}

// The names that the declarations of one kind give, in first-seen order.
std::vector<std::string> names_declared_in_scope(const Tree& tree,
                                                 std::span<const NodeId> declarations, K kind) {
    std::vector<std::string> out;
    for (NodeId n : declarations)
        if (tree.node(n).kind == kind)
            for (Atom a : tree.node(n).as<nodes::Names>().names) {
                std::string name = atom_text(tree, a);
                // A linear search keeps the order of first appearance, so reports come out in a
                // stable order: `nonlocal a, b` followed by `nonlocal a` gives a, b.
                if (std::find(out.begin(), out.end(), name) == out.end())
                    out.push_back(std::move(name));
            }
    return out;
}

// Reports at the function instead of at either statement, once for each shared name, because the
// name lists hold no duplicates.
void check_nonlocal_and_global(CheckerCtx& ctx, GNode fn, std::span<const NodeId> declarations) {
    const Tree& tree = module_tree(ctx.graph, fn.m);
    std::vector<std::string> nonlocals = names_declared_in_scope(tree, declarations, K::Nonlocal);
    if (nonlocals.empty())
        return;
    std::vector<std::string> globals = names_declared_in_scope(tree, declarations, K::Global);
    for (const std::string& name : nonlocals)
        if (std::find(globals.begin(), globals.end(), name) != globals.end())
            report(ctx, msg::nonlocal_and_global, fn, Where::Reported, {name});
}

// Works in two passes: the first records where each name is declared global, the second looks for
// uses on earlier lines. Both keep to the function's own scope, the first through the declarations
// passed in and the second by its own scope test.
void check_used_before_global(CheckerCtx& ctx, GNode fn, std::span<const NodeId> declarations) {
    const ModuleGraph& graph = ctx.graph;
    const Tree& tree = module_tree(graph, fn.m);
    std::unordered_map<std::string, NodeId> last_global;
    for (NodeId n : declarations)
        if (tree.node(n).kind == K::Global)
            for (Atom a : tree.node(n).as<nodes::Names>().names)
                last_global[atom_text(tree, a)] = n;
    if (last_global.empty())
        return;
    std::vector<std::pair<NodeId, std::string>> uses;
    walk_unskipped(tree, fn.n, {}, [&](NodeId n) {
        // Only Name nodes are looked at; the target of an assignment is an AssignName and is not
        // counted as a use.
        if (tree.node(n).kind != K::Name)
            return true;
        std::string name = atom_text(tree, tree.node(n).as<nodes::Name>().name);
        auto it = last_global.find(name);
        if (it == last_global.end() || !(node_scope(graph, {fn.m, n}) == fn))
            return true;
        std::uint32_t global_line = node_lineno(graph, {fn.m, it->second});
        // Only lines are compared, so a use on the same line as the declaration is not early.
        if (global_line != 0 && node_lineno(graph, {fn.m, n}) < global_line)
            uses.emplace_back(n, std::move(name));
        return true;
    });
    // Each use gets its own report at its own place, so a name used twice before its declaration
    // is reported twice.
    for (const auto& [n, name] : uses)
        report(ctx, msg::used_prior_global_declaration, {fn.m, n}, Where::Stored, {name});
}

// A decorator `<name>.something` on a def of that name: a property's setter and
// the like, which rebind the name on purpose.
bool decorated_through_own_name(const ModuleGraph& graph, GNode fn, std::string_view name) {
    // For `@x.setter` above `def x`, the decorator is an Attribute whose value is the Name x. Only
    // this one level matches: in `@a.x.setter` the value is another Attribute.
    for (GNode d : decorator_nodes(graph, fn)) {
        const Node& node = graph_node(graph, d);
        if (node.kind != K::Attribute)
            continue;
        GNode value{d.m, node.as<nodes::Attribute>().value};
        const Node& v = graph_node(graph, value);
        if ((v.kind == K::Name || v.kind == K::AssignName) &&
            atom_view(module_tree(graph, d.m), v.as<nodes::Name>().name) == name)
            return true;
    }
    return false;
}

// Gives at most one report. The generator test comes first and ends the method, so the return
// statements of a generator are not examined.
void check_init_method(CheckerCtx& ctx, GNode fn) {
    const Tree& tree = module_tree(ctx.graph, fn.m);
    bool generator = false;
    // A yield inside a nested function or lambda makes that one a generator, not __init__, hence
    // the skipped kinds.
    walk_unskipped(tree, fn.n, kinds({K::FunctionDef, K::AsyncFunctionDef, K::Lambda}),
                   [&](NodeId n) {
                       K k = tree.node(n).kind;
                       // Plain assignment is enough here, because the walk stops at the first
                       // yield and no later node can set the flag back to false.
                       generator = k == K::Yield || k == K::YieldFrom;
                       return !generator;
                   });
    if (generator) {
        report(ctx, msg::init_is_generator, fn, Where::Reported, {});
        return;
    }
    bool returns_value = false;
    // Lambdas need no skipping in this walk, as they cannot contain a return statement. Nested
    // functions and classes are kept out.
    walk_unskipped(
        tree, fn.n, kinds({K::FunctionDef, K::AsyncFunctionDef, K::ClassDef}), [&](NodeId n) {
            const Node& node = tree.node(n);
            if (node.kind != K::Return || !node.as<nodes::OptValue>().value)
                return true;
            const Node& value = tree.node(*node.as<nodes::OptValue>().value);
            // The test is syntactic: a bare `return` and a literal `return None` pass, while
            // `return f()` counts even if f gives back None at run time.
            returns_value = !(value.kind == K::Const && std::holds_alternative<ConstValue::NoneT>(
                                                            value.as<nodes::Const>().value.data));
            return !returns_value;
        });
    if (returns_value)
        report(ctx, msg::return_in_init, fn, Where::Reported, {});
}

void check_duplicate_parameters(CheckerCtx& ctx, GNode fn) {
    const Tree& tree = module_tree(ctx.graph, fn.m);
    const Node& args_node = tree.node(tree.node(fn.n).as<nodes::FunctionDef>().args);
    if (args_node.kind != K::Arguments)
        return;
    const auto& a = args_node.as<nodes::Arguments>();
    // Signature order; the star parameters take part through their name nodes, as a
    // repeated star name is the same compile-time error.
    // Inline for the usual few; the names are views of the tree, which reporting
    // leaves alone, and a signature is short enough to search them in turn.
    SmallVec<NodeId, 16> params;
    const auto add = [&](std::span<const NodeId> ids) {
        for (NodeId id : ids)
            params.push_back(id);
    };
    // The order of these steps decides which parameter is blamed, since the first occurrence is
    // accepted and later ones are reported. For `def f(a, *a)` the report lands on the star
    // parameter.
    add(a.posonlyargs);
    add(a.args);
    if (a.vararg_node)
        params.push_back(*a.vararg_node);
    add(a.kwonlyargs);
    if (a.kwarg_node)
        params.push_back(*a.kwarg_node);
    SmallVec<std::string_view, 16> seen;
    for (NodeId p : params) {
        const std::optional<std::string_view> name = node_name_view(ctx.graph, {fn.m, p});
        if (!name)
            continue;
        // A repeated name is not added again, yet each repeat is reported: in `def f(a, b, a, a)`
        // the third and fourth parameters get a report, and the list stays a, b.
        if (std::find(seen.begin(), seen.end(), *name) == seen.end())
            seen.push_back(*name);
        else
            report(ctx, msg::duplicate_argument_name, {fn.m, p}, Where::Stored, {*name});
    }
}

// The definitions of the name in the frame's locals that count as definitions here:
// annotated plain names (x: int) do not.
std::vector<GNode> counted_definitions(ModuleGraph& graph, GNode frame, std::string_view name) {
    const SymId sym = intern_name(graph, name);
    std::vector<GNode> defs;
    {
        // The definitions are copied out inside this block, so the read handle on the scope table
        // is gone before the parent lookups below. A frame or name without an entry leaves the
        // list empty.
        Rc<GraphModule> mod = module_by_id(graph, frame.m);
        auto scopes = mod->scope_locals.read();
        if (auto locals = scopes->find(frame.n))
            if (auto entry = locals->find(sym))
                defs.assign(entry->begin(), entry->end());
    }
    // The value of an annotated assignment is not consulted, so `x: int = 1` is dropped just as
    // `x: int` is. A definition without a parent stays in the list.
    std::erase_if(defs, [&](GNode d) {
        std::optional<GNode> parent = node_parent(graph, d);
        if (!parent)
            return false;
        const Node& p = graph_node(graph, *parent);
        return p.kind == K::AnnAssign && p.as<nodes::AnnAssign>().simple;
    });
    return defs;
}

// Follows a decorator such as `@f.register` back to f, infers f to its function definition, and
// then looks among that function's own decorators for a functools.singledispatchmethod value. A
// decorator that fails at one of these stages is passed over and the next one is tried.
bool registers_singledispatchmethod(CheckerCtx& ctx, GNode def) {
    for (GNode d : decorator_nodes(ctx.graph, def)) {
        std::optional<GNode> target = singledispatch_register_target(ctx.graph, d);
        if (!target)
            continue;
        std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, *target);
        if (!v || v->kind() != ValueKind::NodeRef || !is_functiondef(ctx.graph, v->node()))
            continue;
        for (GNode inner : decorator_nodes(ctx.graph, v->node())) {
            std::optional<Value> dv = infer_single_value_cached(ctx.graph, ctx.cache, inner);
            if (dv && value_type_name(ctx.graph, *dv) == "functools.singledispatchmethod")
                return true;
        }
    }
    return false;
}

// `if not name:` or `if name is None:` around the definition.
bool defined_under_absence_test(const ModuleGraph& graph, GNode def, std::string_view name) {
    std::optional<GNode> parent = node_parent(graph, def);
    // Only the direct parent counts, so a definition wrapped in a further block inside the `if` is
    // not recognised.
    if (!parent || graph_node(graph, *parent).kind != K::If)
        return false;
    const Tree& tree = module_tree(graph, parent->m);
    const Node& test = tree.node(graph_node(graph, *parent).as<nodes::Branch>().test);
    auto is_the_name = [&](NodeId n) {
        const Node& node = tree.node(n);
        return node.kind == K::Name && atom_view(tree, node.as<nodes::Name>().name) == name;
    };
    if (test.kind == K::UnaryOp) {
        const auto& u = test.as<nodes::UnaryOp>();
        return u.op == UnaryOpKind::Not && is_the_name(u.operand);
    }
    if (test.kind == K::Compare) {
        const auto& c = test.as<nodes::Compare>();
        // Exactly one `is` is accepted, with the name on the left and None on the right. `name ==
        // None`, `None is name` and chained comparisons do not match.
        if (c.ops.size() != 1 || c.ops[0].op != CmpOpKind::Is)
            return false;
        const Node& right = tree.node(c.ops[0].comparator);
        return right.kind == K::Const &&
               std::holds_alternative<ConstValue::NoneT>(right.as<nodes::Const>().value.data) &&
               is_the_name(c.left);
    }
    return false;
}

// Looks only at definitions listed before this one, as with `T = ForwardRef("T")` followed by
// `class T`. A definition that is not in the list, for instance because counted_definitions
// dropped it, gives false.
bool follows_forward_reference(CheckerCtx& ctx, GNode def, const std::vector<GNode>& defs) {
    auto self = std::find(defs.begin(), defs.end(), def);
    if (self == defs.end())
        return false;
    for (auto it = defs.begin(); it != self; ++it) {
        std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, *it);
        // Other values are passed over before their type name is asked for, because a forward
        // reference is an instance.
        if (!v || (v->kind() != ValueKind::Instance && v->kind() != ValueKind::ExceptionInstance))
            continue;
        std::optional<std::string> type = value_type_name(ctx.graph, *v);
        if (type == "typing.ForwardRef" || type == "annotationlib.ForwardRef")
            return true;
    }
    return false;
}

} // namespace

// Runs the checks for one function. The scope declarations are gathered once and handed to both
// global checks; the redefinition check is left out for functions whose decorators make the
// repeated name expected.
void check_function_definition(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode fn{m, n};
    if (!is_functiondef(ctx.graph, fn))
        return;
    const std::vector<NodeId> declarations = scope_declarations(ctx.graph, fn);
    check_nonlocal_and_global(ctx, fn, declarations);
    check_used_before_global(ctx, fn, declarations);
    // The name is read in place, before anything is inferred.
    const std::optional<std::string_view> name = node_name_view(ctx.graph, fn);
    const bool own_name_decorated = decorated_through_own_name(ctx.graph, fn, name.value_or(""));
    // A missing name compares unequal to the literal, so a nameless node is not taken for
    // __init__.
    const bool is_init = name == "__init__";
    if (!own_name_decorated && !is_singledispatch_registration(ctx.graph, m, n))
        check_function_redefined(ctx, is_method_of_class(ctx.graph, fn) ? "method" : "function", n);
    // A function called __init__ outside a class is an ordinary function and may yield or return
    // what it likes.
    if (is_init && is_method_of_class(ctx.graph, fn))
        check_init_method(ctx, fn);
    check_duplicate_parameters(ctx, fn);
}

// The kind word only fills in the message, and nothing here requires a function, so other
// definitions such as classes can be checked too. The message names the line of the earlier
// definition.
void check_function_redefined(CheckerCtx& ctx, std::string_view kind_word, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const GNode def{m, n};
    std::optional<GNode> frame = holding_frame(graph, def);
    if (!frame)
        return;
    std::optional<std::string> name = node_name_string(graph, def);
    if (!name)
        return;
    std::vector<GNode> defs = counted_definitions(graph, *frame, *name);
    const bool in_class = is_classdef(graph, *frame);
    // A class provides these names without a definition in its body, so no earlier definition is
    // searched for. The line reported is that of the class, and __module__ is exempt.
    const bool special = in_class && (*name == "__annotations__" || *name == "__qualname__" ||
                                      *name == "__module__");
    std::uint32_t line = 0;
    if (special) {
        if (*name == "__module__")
            return;
        line = message_line(graph, frame->m, frame->n);
    } else {
        GNode earlier = def;
        for (GNode d : defs)
            if (!is_typing_overload(ctx.cache, graph, d)) {
                earlier = d;
                break;
            }
        // Definitions in branches that cannot both run, such as the two sides of an if and else,
        // do not replace each other.
        if (earlier == def || are_exclusive_branches(graph, def, earlier))
            return;
        line = node_lineno(graph, earlier);
    }
    // Both branches above lead here, so these exemptions hold for the special class names as well.
    // The overload test on def is needed because an overload listed before the first plain
    // definition finds that later one as its "earlier" definition.
    if (registers_singledispatchmethod(ctx, def) || is_typing_overload(ctx.cache, graph, def) ||
        defined_under_absence_test(graph, def, *name) || follows_forward_reference(ctx, def, defs))
        return;
    report(ctx, msg::function_redefined, def, Where::Reported, {kind_word, std::to_string(line)});
}

} // namespace vexorin
