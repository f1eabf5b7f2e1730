/*
 * Runs a fixed series of independent checks on one call expression. check_call_steps copies the
 * call into a CallShape, and each step reads that shape, returns early when its pattern does not
 * fit and otherwise reports on the call. Some steps match the callee by its written name alone,
 * while others also infer it through callee_is to be sure that it is the builtin. Cheap tests on
 * the syntax come before inference, since the steps run for every call handed in. The functions
 * after check_call_steps answer questions about iterators, pairs, imports and keywords that the
 * steps rely on.
 */
#include "pycheckers/refactoring/calls.h"

#include <string_view>
#include <vector>

#include "pycheckers/common/guards.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/refactoring/queries.h"
#include "pycheckers/refactoring/with.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/funckind.h"

namespace vexorin {
namespace {

using K = NodeKind;

// The parts of the call read by the steps, copied out of the tree.
struct CallShape {
    GNode call;
    GNode func;
    K func_kind;
    std::optional<std::string> name; // the callee's identifier when it is a Name
    // Inline for the usual few: every call is shaped so.
    SmallVec<GNode, 6> args, keywords;
};

// Requires a Call node. The name stays empty for callees such as `obj.list`, so the steps that
// match by name pass over attribute calls.
CallShape call_shape(const ModuleGraph& graph, GNode call) {
    const Tree& tree = module_tree(graph, call.m);
    const nodes::Call& c = tree.node(call.n).as<nodes::Call>();
    CallShape s{call, {call.m, c.func}, tree.node(c.func).kind, std::nullopt, {}, {}};
    if (s.func_kind == K::Name)
        s.name = atom_view(tree, tree.node(c.func).as<nodes::Name>().name);
    for (NodeId a : c.args)
        s.args.push_back({call.m, a});
    for (NodeId k : c.keywords)
        s.keywords.push_back({call.m, k});
    return s;
}

bool named(const CallShape& s, std::string_view name) {
    return s.name && *s.name == name;
}

// The callee's single value is a node of that kind group with that qualified name.
bool callee_is(CheckerCtx& ctx, const CallShape& s, KindGroup group, std::string_view qname) {
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, s.func);
    return v && v->kind() == ValueKind::NodeRef && node_in_group(ctx.graph, v->node(), group) &&
           node_qualified_name_is(ctx.graph, v->node(), qname);
}

// Reports a one-argument `next` inside a generator function, where an escaping StopIteration would
// surface as a RuntimeError. A second argument is the default returned on exhaustion, so no
// exception arises and such calls are left out.
void check_next_in_generator(CheckerCtx& ctx, const CallShape& s) {
    if (s.func_kind == K::Attribute || s.args.empty())
        return;
    if (!callee_is(ctx, s, KindGroup::FunctionDef, "builtins.next"))
        return;
    const GNode frame = node_frame(ctx.graph, s.call);
    if (!is_functiondef(ctx.graph, frame) || !function_is_generator(ctx.graph, frame) ||
        s.args.size() != 1)
        return;
    if (is_exception_handled(ctx.graph, ctx.cache, s.call, "StopIteration"))
        return;
    // An endless iterator never runs out, so `next` on it cannot raise StopIteration.
    if (is_infinite_iterator_instance(ctx.graph, ctx.cache, s.args[0]))
        return;
    report(ctx, msg::stop_iteration_return, s.call, Where::Reported);
}

// Decides whether the element of a list comprehension given to `dict` can be split into a key and
// a value. A call is refused, since the pair it may return is not visible in the source. For a
// conditional between two pairs, either the keys or the values must agree: `(k, a) if c else (k,
// b)` can become `k: a if c else b`, whereas `(a, 1) if c else (b, 2)` would need the condition on
// both sides. Other elements are accepted.
bool dict_comprehension_fits(const ModuleGraph& graph, GNode element) {
    if (node_kind(graph, element) == K::Call)
        return false;
    const std::optional<std::array<GNode, 4>> pairs = ifexp_pair_elements(graph, element);
    if (!pairs)
        return true;
    const auto& p = *pairs;
    return node_source_text(graph, p[0]) == node_source_text(graph, p[2]) ||
           node_source_text(graph, p[1]) == node_source_text(graph, p[3]);
}

void check_comprehension_constructor(CheckerCtx& ctx, const CallShape& s) {
    if (!s.name || s.args.empty() || node_kind(ctx.graph, s.args[0]) != K::ListComp)
        return;
    if (*s.name == "set") {
        report(ctx, msg::consider_using_set_comprehension, s.call, Where::Reported);
    } else if (*s.name == "dict") {
        const NodeId elt = graph_node(ctx.graph, s.args[0]).as<nodes::Comp>().elt;
        if (dict_comprehension_fits(ctx.graph, {s.args[0].m, elt}))
            report(ctx, msg::consider_using_dict_comprehension, s.call, Where::Reported);
    }
}

// Follows parents until there is none, which ends at the root of the module's tree.
GNode climb_to_root(const ModuleGraph& graph, GNode node) {
    ParentClimb climb(graph, node);
    GNode at = node;
    while (std::optional<GNode> up = climb.parent(at))
        at = *up;
    return at;
}

void check_sys_exit(CheckerCtx& ctx, const CallShape& s) {
    if (!named(s, "quit") && !named(s, "exit"))
        return;
    // An `exit` imported in the scope of the call or at module level is a deliberate import and
    // not the interactive helper, so the call is left alone.
    if (scope_imports_exit(ctx.graph, node_scope(ctx.graph, s.call)) ||
        scope_imports_exit(ctx.graph, climb_to_root(ctx.graph, s.call)))
        return;
    report(ctx, msg::consider_using_sys_exit, s.call, Where::Reported);
}

std::optional<std::string> name_text(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    if (n.kind != K::Name)
        return std::nullopt;
    return atom_text(module_tree(graph, node.m), n.as<nodes::Name>().name);
}

// Fits only the two-argument form that repeats what Python fills in by itself: the enclosing class
// and `self`. Naming another class, as in `super(Base, self)` inside Child, starts the lookup
// elsewhere and is not reported.
void check_super_arguments(CheckerCtx& ctx, const CallShape& s) {
    if (!named(s, "super") || s.args.size() != 2)
        return;
    const std::optional<std::string> cls_name = name_text(ctx.graph, s.args[0]);
    const std::optional<std::string> self_name = name_text(ctx.graph, s.args[1]);
    // An empty optional also differs from "self", so a second argument that is not a plain name
    // returns here too.
    if (!cls_name || self_name != "self")
        return;
    const std::optional<GNode> cls = enclosing_class(ctx.graph, s.call);
    if (cls && node_name_string(ctx.graph, *cls) == *cls_name)
        report(ctx, msg::super_with_arguments, s.call, Where::Reported);
}

constexpr std::array<std::string_view, 7> kGeneratorCallNames = {"any", "all",  "sum",  "max",
                                                                 "min", "list", "tuple"};

// Suggests a generator where a listed builtin receives a list comprehension as its single
// positional argument. `sum([x for x in y])` yields the text `x for x in y`, the comprehension
// without its brackets.
void check_generator_argument(CheckerCtx& ctx, const CallShape& s) {
    if (!s.name || s.args.size() != 1 || node_kind(ctx.graph, s.args[0]) != K::ListComp)
        return;
    bool listed = false;
    for (std::string_view n : kGeneratorCallNames)
        listed = listed || n == *s.name;
    if (!listed)
        return;
    std::string text = node_source_text(ctx.graph, s.args[0]);
    if (text.starts_with('['))
        text.erase(0, 1);
    if (text.ends_with(']'))
        text.pop_back();
    if (!s.keywords.empty()) {
        // Python lets a generator expression go without its own parentheses only as the sole
        // argument. With keywords they are added: `max([f(x) for x in y], key=k)` yields `(f(x)
        // for x in y), key=k`.
        text = "(" + text + "), ";
        for (std::size_t i = 0; i < s.keywords.size(); ++i)
            text += (i ? ", " : "") + node_source_text(ctx.graph, s.keywords[i]);
    }
    const bool any_all = *s.name == "any" || *s.name == "all";
    report(ctx, any_all ? msg::use_a_generator : msg::consider_using_generator, s.call,
           Where::Reported, {*s.name, text});
}

// Whether the call's source text is `list()`.  A name, attribute, subscript, call or
// constant callee is written `list` only as the name itself, and with it the text is
// `list()` when nothing stands between the parentheses; any other call is written out.
bool written_as_list_call(CheckerCtx& ctx, const CallShape& s) {
    switch (s.func_kind) {
    case K::Name:
        if (!named(s, "list"))
            return false;
        if (s.args.empty() && s.keywords.empty())
            return true;
        break;
    case K::Attribute:
    case K::Subscript:
    case K::Call:
    case K::Const:
        return false;
    default:
        break;
    }
    // Callees of the remaining kinds, and `list` with arguments, are settled by comparing the full
    // source text.
    return node_source_text(ctx.graph, s.call) == "list()";
}

void check_list_literal(CheckerCtx& ctx, const CallShape& s) {
    if (!written_as_list_call(ctx, s))
        return;
    // The spelling is tested first, so inference runs only for calls written `list()`. It then
    // rules out a `list` that the module has rebound.
    if (callee_is(ctx, s, KindGroup::ClassDef, "builtins.list"))
        report(ctx, msg::use_list_literal, s.call, Where::Reported);
}

void check_dict_literal(CheckerCtx& ctx, const CallShape& s) {
    // Positional arguments, such as a mapping or an iterable of pairs, have no direct literal
    // form; `dict()` and calls with keywords only go on.
    if (!named(s, "dict") || !s.args.empty())
        return;
    if (callee_is(ctx, s, KindGroup::ClassDef, "builtins.dict"))
        report(ctx, msg::use_dict_literal, s.call, Where::Reported,
               {dict_literal_suggestion(ctx.graph, s.call)});
}

// Counts UTF-8 characters by leaving out continuation bytes, whose top two bits are 10. An "é"
// takes two bytes but counts as one.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

// The kind test guards call_shape, which reads the node as a Call. The order of the steps is also
// the order of their messages when several apply to one call. Of the steps, only
// check_resource_call receives the state.
void check_call_steps(RefactoringState& state, CheckerCtx& ctx, GNode call) {
    if (node_kind(ctx.graph, call) != K::Call)
        return;
    const CallShape s = call_shape(ctx.graph, call);
    check_next_in_generator(ctx, s);
    check_comprehension_constructor(ctx, s);
    check_sys_exit(ctx, s);
    check_super_arguments(ctx, s);
    check_generator_argument(ctx, s);
    check_resource_call(ctx, state, call);
    check_list_literal(ctx, s);
    check_dict_literal(ctx, s);
}

bool is_infinite_iterator_instance(ModuleGraph& graph, CheckerCache& cache, GNode node) {
    std::optional<Value> v = infer_single_value_cached(graph, cache, node);
    // The value has to be an instance: the class `itertools.count` itself, passed without being
    // called, does not qualify.
    if (!v || v->kind() != ValueKind::Instance)
        return false;
    return node_qualified_name_in(graph, v->node(), {"itertools.count", "itertools.cycle"});
}

// Gives the four elements in the order body first, body second, else first, else second, so
// indexes 0 and 2 are the keys and 1 and 3 the values when the pairs feed a dict. Both arms must
// be a list or tuple of exactly two elements, otherwise the result is empty.
std::optional<std::array<GNode, 4>> ifexp_pair_elements(const ModuleGraph& graph, GNode node) {
    const Tree& tree = module_tree(graph, node.m);
    const Node& n = tree.node(node.n);
    if (n.kind != K::IfExp)
        return std::nullopt;
    const nodes::IfExp& e = n.as<nodes::IfExp>();
    auto pair_of = [&](NodeId arm) -> const IdList* {
        const Node& a = tree.node(arm);
        if (a.kind != K::List && a.kind != K::Tuple)
            return nullptr;
        const IdList& elts = a.as<nodes::Elts>().elts;
        return elts.size() == 2 ? &elts : nullptr;
    };
    const IdList* body = pair_of(e.body);
    const IdList* orelse = pair_of(e.orelse);
    if (!body || !orelse)
        return std::nullopt;
    return std::array<GNode, 4>{GNode{node.m, (*body)[0]}, GNode{node.m, (*body)[1]},
                                GNode{node.m, (*orelse)[0]}, GNode{node.m, (*orelse)[1]}};
}

bool scope_imports_exit(const ModuleGraph& graph, GNode scope) {
    const Tree& tree = module_tree(graph, scope.m);
    // A name that is not among the module's atoms cannot be bound in any of its scopes, so a
    // failed lookup already answers no.
    OptAtom atom = find_atom(tree.atoms, "exit");
    auto locals = tree.scope_locals.find(scope.n);
    if (!atom || !locals)
        return false;
    auto bindings = locals->find(*atom);
    if (!bindings || bindings->defs.empty())
        return false;
    // The first recorded binding decides; later ones in the same scope are not looked at.
    const K k = tree.node(bindings->defs.front()).kind;
    return k == K::Import || k == K::ImportFrom;
}

// Renders the keywords of a `dict` call as a literal. `dict(a=1, **b)` gives `{"a": 1, **b}`, and
// a call without keywords gives `{}`.
std::string dict_literal_suggestion(const ModuleGraph& graph, GNode call) {
    const Tree& tree = module_tree(graph, call.m);
    const NodeList keywords = tree.node(call.n).as<nodes::Call>().keywords;
    std::string joined;
    auto append = [&](std::string element) {
        if (!joined.empty())
            joined += ", ";
        joined += element;
    };
    // Two passes put the named keywords before the unpacked mappings whatever their order in the
    // call: `dict(**b, a=1)` also gives `{"a": 1, **b}`.
    for (bool named_pass : {true, false}) {
        for (NodeId k : keywords) {
            // The length is tested before an element is added, so elements are never cut in the
            // middle and the text can pass 64 characters by the rest of its last element. The
            // break leaves one pass only, but the same test then stops the second pass at once.
            if (char_count(joined) >= 64)
                break;
            const nodes::Keyword& kw = tree.node(k).as<nodes::Keyword>();
            const std::string value = node_source_text(graph, {call.m, kw.value});
            if (named_pass && kw.arg)
                append("\"" + atom_text(tree, *kw.arg) + "\": " + value);
            else if (!named_pass && !kw.arg)
                append("**" + value);
        }
    }
    const bool long_text = char_count(joined) > 64;
    return "{" + joined + (long_text ? ", ... " : "") + "}";
}

} // namespace vexorin
