// The Attribute and Assign hooks: super without brackets, classmethod and
// staticmethod calls in a class body, access records and protected access.
#include <algorithm>
#include <array>
#include <variant>

#include "pycheckers/classes/checker.h"
#include "pycheckers/classes/helpers.h"
#include "pycheckers/classes/members.h"
#include "pycheckers/classes/methods.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/name_rules.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/signature.h"

namespace vexorin {
namespace {

using K = NodeKind;

// Entries are compared whole. "os._exit" has a dot, so it cannot match a bare attribute name; it
// matches after check_protected_access has put the owner's name in front, as "os" + "." + "_exit".
constexpr std::array<std::string_view, 6> kExcludedProtectedNames = {
    "_asdict", "_fields", "_replace", "_source", "_make", "os._exit"};

// Lambda is left out, so the upward walk in enclosing_method_first_param passes through a lambda
// to the def around it.
bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_lookup::node_kind(graph, g);
    return k == K::FunctionDef || k == K::AsyncFunctionDef;
}

bool excluded_protected_name(std::string_view name) {
    return std::find(kExcludedProtectedNames.begin(), kExcludedProtectedNames.end(), name) !=
           kExcludedProtectedNames.end();
}

// The class whose body directly holds the class, if any.
std::optional<GNode> outer_class(const ModuleGraph& graph, GNode cls) {
    std::optional<GNode> up = node_lookup::node_parent(graph, cls);
    if (!up)
        return std::nullopt;
    const GNode frame = node_frame(graph, *up);
    // A class defined inside a function ends the chain here, which also ends the outward walk in
    // check_protected_access.
    if (!is_classdef(graph, frame))
        return std::nullopt;
    return frame;
}

// The single `super` or `type` call shape: the callee is a Name reading `name`.
bool is_call_of_name(const ModuleGraph& graph, GNode e, std::string_view name) {
    if (node_lookup::node_kind(graph, e) != K::Call)
        return false;
    return is_name_reading(graph, {e.m, node_lookup::graph_node(graph, e).as<nodes::Call>().func},
                           name);
}

bool is_classmethod_frame(ModuleGraph& graph, GNode frame) {
    // Python treats `__class_getitem__` as a class method even without a decorator, so its name is
    // tested beside the function kind.
    return is_def(graph, frame) && (function_type(graph, frame) == FunctionKind::ClassMethod ||
                                    node_name_view(graph, frame) == "__class_getitem__");
}

bool is_instance_of_class(ModuleGraph& graph, CheckerCache& cache, GNode e, GNode cls) {
    std::optional<Value> v = infer_single_value_cached(graph, cache, e);
    // The instance must be of exactly this class; an instance of a subclass has another node and
    // gives false.
    return v && (v->kind() == ValueKind::Instance || v->kind() == ValueKind::ExceptionInstance) &&
           v->node() == cls;
}

bool is_class_or_instance_attribute(ModuleGraph& graph, SymId name, GNode cls) {
    if (class_getattr(graph, cls, name, ContextRef(), true).found())
        return true;
    // Reached when the class lookup finds nothing, to cover names set on instances, such as
    // `self._x = 1`. A result that holds no node list counts as not found.
    auto found = instance_attribute_definitions(graph, cls, std::nullopt, name, ContextRef());
    const auto* defs = std::get_if<std::vector<GNode>>(&found);
    return defs && !defs->empty();
}

bool is_inside_special_method(const ModuleGraph& graph, GNode node) {
    const std::optional<std::string> name = node_name_string(graph, node_frame(graph, node));
    return name && is_special_method_name(*name);
}

bool class_defines_method_named(const ModuleGraph& graph, GNode cls, std::string_view name) {
    const Tree& tree = module_tree(graph, cls.m);
    auto it = tree.scope_locals.find(cls.n);
    if (!it)
        return false;
    for (const auto& [atom, defs] : *it) {
        if (defs.empty())
            continue;
        // Only the first definition of a name is looked at, so a name bound first to a plain value
        // and later to a def does not match through that entry.
        const GNode first{cls.m, defs.front()};
        if (is_def(graph, first) && node_name_string(graph, first) == name)
            return true;
    }
    return false;
}

// Splits at every "." (empty pieces kept).
std::vector<std::string_view> dotted_pieces(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        // There is at least one piece, even for empty text, so callers may use front(). "a.b"
        // gives "a" and "b"; "a..b" gives "a", "" and "b". The pieces are views into the argument,
        // which must outlive them.
        out.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return out;
        start = dot + 1;
    }
}

void report_protected_access(CheckerCtx& ctx, GNode node, std::string_view name) {
    report(ctx, msg::protected_access, node, Where::Own, {name});
}

void check_super_without_brackets(CheckerCtx& ctx, GNode a, GNode e) {
    const ModuleGraph& graph = ctx.graph;
    const GNode fr = node_frame(graph, a);
    if (!is_def(graph, fr))
        return;
    const std::optional<GNode> up = node_lookup::node_parent(graph, fr);
    // The def must sit in a class, so `super` used in a plain function is not reported.
    if (!up || !is_classdef(graph, node_frame(graph, *up)))
        return;
    const std::optional<GNode> parent = node_lookup::node_parent(graph, a);
    // In `super.run()` the parent of the attribute is the Call; in `x = super.run` it is the
    // Assign, and nothing is reported.
    if (!parent || node_lookup::node_kind(graph, *parent) != K::Call ||
        !is_name_reading(graph, e, "super"))
        return;
    report(ctx, msg::super_without_brackets, e, Where::Own);
}

} // namespace

// Tells whether the expression is the first parameter of the method around it, usually `self` or
// `cls`. The top of the stack answers when there is one; otherwise the nearest enclosing def is
// found through the tree and its signature read.
bool enclosing_method_first_param(const std::vector<std::optional<SymId>>& stack,
                                  ModuleGraph& graph, GNode e) {
    std::optional<SymId> first;
    if (!stack.empty()) {
        // The entry itself may be empty, which the test after this block turns into false.
        first = stack.back();
    } else {
        std::optional<GNode> at = node_lookup::node_parent(graph, e);
        while (at && !is_def(graph, *at)) {
            std::optional<GNode> up = node_lookup::node_parent(graph, *at);
            // A node that is its own parent also ends the walk, which would otherwise not
            // terminate.
            if (!up || *up == *at)
                at.reset();
            else
                at = up;
        }
        if (!at)
            return false;
        const FunctionKind kind = function_type(graph, *at);
        // Other kinds, such as static methods, are turned away because their first argument is not
        // bound to the object or the class.
        if (kind != FunctionKind::Method && kind != FunctionKind::ClassMethod)
            return false;
        const std::optional<Signature> sig = signature_of_node(graph, at->m, at->n);
        if (!sig || sig->args.empty())
            return false;
        first = assign_name_id(graph, sig->args.front());
    }
    // Needs a plain name: in `self.a._x` the owner is the attribute `self.a`, so the access does
    // not go through the first parameter.
    if (!first || node_lookup::node_kind(graph, e) != K::Name)
        return false;
    return node_name_id(graph, e) == first;
}

void record_member_access(ClassesState& state, const ModuleGraph& graph, GNode node, SymId name) {
    const std::optional<GNode> cls = enclosing_class(graph, node);
    if (!cls)
        return;
    // Indexing creates the entries for the class and the name on first use; nodes are appended in
    // the order they are recorded.
    state.accessed_members[*cls][name].push_back(node);
}

// Goes through a series of exemptions and reports the access when none of them applies. The tests
// on the text of the name come first, so ordinary public names return before anything is inferred.
void check_protected_access(const std::vector<std::optional<SymId>>& stack, CheckerCtx& ctx,
                            GNode node, GNode e, SymId sym) {
    ModuleGraph& graph = ctx.graph;
    const std::string_view name = name_view(graph, sym);
    // "_" alone is too short to count and `__init__` is exempt, while both `_x` and `__x` go on to
    // the tests below.
    if (name.size() < 2 || !name.starts_with("_") ||
        (name.starts_with("__") && name.ends_with("__")) || excluded_protected_name(name) ||
        is_annotation_node(graph, node))
        return;
    if (std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, e);
        v && v->kind() == ValueKind::NodeRef &&
        (is_classdef(graph, v->node()) || node_lookup::node_kind(graph, v->node()) == K::Module)) {
        // Uses the name of the inferred class or module, not the one in the source: after `import
        // os as o`, `o._exit` still becomes "os._exit" and is exempt.
        if (excluded_protected_name(node_name_or_empty(graph, v->node()) + "." + std::string(name)))
            return;
    }
    const std::optional<GNode> klass = enclosing_class(graph, node);
    // The exemptions below all depend on the enclosing class, so an access outside a class is
    // reported at once.
    if (!klass) {
        report_protected_access(ctx, node, name);
        return;
    }
    if (is_call_of_name(graph, e, "super"))
        return;
    if (is_call_of_name(graph, e, "type")) {
        const auto& call = node_lookup::graph_node(graph, e).as<nodes::Call>();
        // Accepts `type(self)._x`, where the one argument is the method's first parameter; the
        // three-argument form of `type` creates a new class and does not pass.
        if (call.args.size() == 1 && call.keywords.empty() &&
            enclosing_method_first_param(stack, graph, {e.m, call.args.front()}))
            return;
    }
    // Must stay alive as long as pieces and last are used, as both point into this string.
    const std::string callee = node_source_text(graph, e);
    const std::vector<std::string_view> pieces = dotted_pieces(callee);
    std::optional<GNode> outer = klass;
    std::string_view last = pieces.front();
    bool inside = true;
    // Matches the owner's text from right to left against the enclosing class and the classes
    // around it. Within Inner nested in Outer, `Outer.Inner._x` matches "Inner", then "Outer", and
    // is exempt; `Other.Inner._x` stops with last set to "Other".
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        last = *it;
        // The test for a missing outer class must come first: text with more pieces than there are
        // nested classes runs out of classes to compare.
        if (!outer || *it != node_name_or_empty(graph, *outer)) {
            inside = false;
            break;
        }
        outer = outer_class(graph, *outer);
    }
    if (inside)
        return;
    for (GNode base : class_bases(graph, *klass))
        if (node_source_text(graph, base) == last)
            return;
    if (std::optional<GNode> parent = node_lookup::node_parent(graph, node)) {
        // Exempts an access inside a statement that defines a property of the class, such as `size
        // = property(lambda obj: obj._size)`. With several targets the exemption does not apply.
        if (std::optional<GNode> st = enclosing_statement(graph, *parent);
            st && node_lookup::node_kind(graph, *st) == K::Assign) {
            const auto& targets = node_lookup::graph_node(graph, *st).as<nodes::Assign>().targets;
            if (targets.size() == 1) {
                const GNode target{st->m, targets.front()};
                if (node_lookup::node_kind(graph, target) == K::AssignName &&
                    member_is_property(graph, ctx.cache, node_name_or_empty(graph, target), *klass))
                    return;
            }
        }
    }
    // Covers a class method that builds an object and then sets it up: with `obj = cls()`,
    // `obj._x` is exempt if the class or its instances are known to have `_x`. The frame is tested
    // first, so inference runs only inside class methods.
    if (is_classmethod_frame(graph, node_frame(graph, node)) &&
        is_instance_of_class(graph, ctx.cache, e, *klass) &&
        is_class_or_instance_attribute(graph, sym, *klass))
        return;
    // A method such as `__eq__` may read `other._x`; `other.__x` is still reported.
    if (!name.starts_with("__") && is_inside_special_method(graph, node))
        return;
    report_protected_access(ctx, node, name);
}

namespace {

// The SymId of an attribute name: the module's table holds every atom its tree had
// when it was registered; a later atom is interned.
SymId attribute_sym(ModuleGraph& graph, ModId m, Atom atom) {
    {
        // The inner block lets go of the module handle before intern_name is called with the
        // mutable graph.
        Rc<GraphModule> mod = module_by_id(graph, m);
        if (atom < mod->atom_syms.size())
            return mod->atom_syms[atom];
    }
    return intern_name(graph, atom_text(module_tree(graph, m), atom));
}

} // namespace

void check_member_access(ClassesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode a{m, n};
    const auto& attr = node_lookup::graph_node(ctx.graph, a).as<nodes::Attribute>();
    const GNode e{m, attr.value};
    const SymId name = attribute_sym(ctx.graph, m, attr.attrname);
    // Runs ahead of the return for first-parameter accesses, and is skipped altogether when only
    // errors are wanted.
    if (ctx.not_errors_only)
        check_super_without_brackets(ctx, a, e);
    // Recording comes before the test for whether the message is enabled, so the access records
    // are filled even with protected-access turned off. A recorded access is not checked as a
    // protected one.
    if (enclosing_method_first_param(state.first_param_stack, ctx.graph, e)) {
        record_member_access(state, ctx.graph, a, name);
        return;
    }
    if (!ctx.callbacks.enabled(msg::protected_access))
        return;
    check_protected_access(state.first_param_stack, ctx, a, e, name);
}

void check_classmethod_call_assignment(ClassesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const GNode s{m, n};
    const auto& assign = node_lookup::graph_node(graph, s).as<nodes::Assign>();
    const GNode value{m, assign.value};
    if (node_lookup::node_kind(graph, value) == K::Call && !assign.targets.empty()) {
        const auto& call = node_lookup::graph_node(graph, value).as<nodes::Call>();
        const GNode callee{m, call.func};
        const bool cm = is_name_reading(graph, callee, "classmethod");
        const bool sm = is_name_reading(graph, callee, "staticmethod");
        if ((cm || sm) && !call.args.empty()) {
            const GNode arg{m, call.args.front()};
            const GNode scope = node_scope(graph, s);
            // `run = classmethod(run)` is reported only in a class body that defines `run` itself;
            // wrapping a function from elsewhere cannot be replaced by a decorator there and is
            // left alone.
            if (node_lookup::node_kind(graph, arg) == K::Name && is_classdef(graph, scope) &&
                class_defines_method_named(graph, scope, node_name_or_empty(graph, arg))) {
                const MsgIndex id =
                    cm ? msg::no_classmethod_decorator : msg::no_staticmethod_decorator;
                report(ctx, id, {m, assign.targets.front()}, Where::Own);
            }
        }
    }
    // This second part does not depend on the first and looks at the first target alone: in `a._x
    // = b._y = 1` it is `a._x`.
    if (assign.targets.empty())
        return;
    const GNode t{m, assign.targets.front()};
    if (node_lookup::node_kind(graph, t) != K::AssignAttr)
        return;
    const auto& attr = node_lookup::graph_node(graph, t).as<nodes::Attribute>();
    const GNode e{m, attr.value};
    // `self._x = 1` is the class setting its own attribute, so it ends here, without an access
    // record being made.
    if (enclosing_method_first_param(state.first_param_stack, graph, e))
        return;
    const SymId name = attribute_sym(graph, m, attr.attrname);
    check_protected_access(state.first_param_stack, ctx, t, e, name);
}

} // namespace vexorin
