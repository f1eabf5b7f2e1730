/*
 * Classifies function nodes as plain functions, methods, class methods or static methods, and
 * tests whether they are properties, abstract or generators. `function_type` is the memoised way
 * in: it takes the kind from a module's snapshot if there is one, else from
 * `compute_function_type`. That computation weighs class-body rebinding calls, special method
 * names and decorators in turn, with the function's position as the fallback. Decorators are
 * judged by spelling where that is enough, and otherwise by inferring them and looking at the
 * classes or call results they lead to. Function kinds and rebinding calls are kept in
 * `graph.class_model` and filled on demand.
 */
#include "pyinfer/getattr/funckind.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/subtree_walk.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

// Full qualified names, used in two ways: against the type names of decorator values, and as
// ancestors to look for in a decorator class.
constexpr std::array<std::string_view, 4> kPropertyClasses = {
    "builtins.property", "abc.abstractproperty", "functools.cached_property", "enum.property"};

// Compared with the last dotted part of a type name only, so a `reify` from any module matches.
constexpr std::array<std::string_view, 12> kPropertyLastNames = {
    "lazy",           "reify",           "lazyproperty",      "LazyProperty",
    "lazy_property",  "lazyattribute",   "cachedproperty",    "lazy_attribute",
    "cache_readonly", "cached_property", "AwaitableProperty", "DynamicClassAttribute"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& table, std::string_view text) {
    return std::find(table.begin(), table.end(), text) != table.end();
}

const nodes::FunctionDef* function_def(const ModuleGraph& graph, GNode f) {
    if (!node_lookup::node_in_group(graph, f, KindGroup::FunctionDef))
        return nullptr;
    return &node_lookup::graph_node(graph, f).as<nodes::FunctionDef>();
}

// The text of the identifier of a `Name` node; none for other kinds.
std::optional<std::string_view> name_spelling(const ModuleGraph& graph, GNode g) {
    const Node& node = node_lookup::graph_node(graph, g);
    if (node.kind != NodeKind::Name && node.kind != NodeKind::AssignName)
        return std::nullopt;
    return atom_view(module_by_id(graph, g.m)->tree, node.as<nodes::Name>().name);
}

// Empty both for a node that is not a function and for a function without decorators, so callers
// can loop over the result without a check.
std::vector<GNode> decorator_nodes(const ModuleGraph& graph, GNode f) {
    const nodes::FunctionDef* def = function_def(graph, f);
    if (!def || !def->decorators)
        return {};
    std::vector<GNode> out;
    for (NodeId d :
         node_lookup::graph_node(graph, {f.m, *def->decorators}).as<nodes::Decorators>().nodes)
        out.push_back({f.m, d});
    return out;
}

std::optional<FunctionKind> kind_of_decorator_name(std::string_view name) {
    if (name == "classmethod")
        return FunctionKind::ClassMethod;
    if (name == "staticmethod")
        return FunctionKind::StaticMethod;
    return std::nullopt;
}

// The classmethod test comes first, so a class deriving from both counts as a class method.
std::optional<FunctionKind> kind_by_ancestry(ModuleGraph& graph, GNode cls) {
    if (class_has_ancestor_named(graph, cls, "builtins.classmethod", {}))
        return FunctionKind::ClassMethod;
    if (class_has_ancestor_named(graph, cls, "builtins.staticmethod", {}))
        return FunctionKind::StaticMethod;
    return std::nullopt;
}

// The first frame at or above `start`.
std::optional<GNode> frame_from(const ModuleGraph& graph, std::optional<GNode> start) {
    if (!start)
        return std::nullopt;
    // `start` itself is tested before any climbing, so a start that is already a frame is returned
    // as it is.
    ParentClimb climb(graph, *start);
    std::optional<GNode> at = start;
    while (at && !node_is_frame(graph, *at))
        at = node_lookup::climb_parent(climb, *at);
    return at;
}

// The class whose body holds the function directly, if any.
std::optional<GNode> enclosing_class_frame(const ModuleGraph& graph, GNode f,
                                           std::optional<GNode> parent) {
    // The climb begins at the parent, because a function is a frame itself and would end the
    // search at once. Blocks that are not frames are passed through, so a `def` under an `if` in a
    // class body still finds the class. A given `parent` replaces the node's own.
    std::optional<GNode> frame =
        frame_from(graph, parent ? parent : node_lookup::node_parent(graph, f));
    if (frame && node_lookup::node_in_group(graph, *frame, KindGroup::ClassDef))
        return frame;
    return std::nullopt;
}

// `x` or `builtins.x` for x classmethod or staticmethod.
std::optional<FunctionKind> kind_by_spelling(const ModuleGraph& graph, GNode d) {
    const Node& node = node_lookup::graph_node(graph, d);
    // The dereference relies on the kind test, since `name_spelling` is never empty for a Name
    // node.
    if (node.kind == NodeKind::Name)
        return kind_of_decorator_name(*name_spelling(graph, d));
    if (node.kind != NodeKind::Attribute)
        return std::nullopt;
    const auto& attr = node.as<nodes::Attribute>();
    // The part before the dot must be a plain name: `builtins.classmethod` passes, but
    // `a.builtins.classmethod` has an Attribute there, which has no spelling and so compares
    // unequal.
    if (name_spelling(graph, {d.m, attr.value}) != std::string_view("builtins"))
        return std::nullopt;
    return kind_of_decorator_name(atom_view(module_by_id(graph, d.m)->tree, attr.attrname));
}

// Goes from cheap to costly: spelling without inference, then the callee of a decorator call, then
// every value the decorator infers to. The first kind found wins.
std::optional<FunctionKind> kind_by_decorator(ModuleGraph& graph, GNode d) {
    if (std::optional<FunctionKind> k = kind_by_spelling(graph, d))
        return k;
    const Node& node = node_lookup::graph_node(graph, d);
    // For `@deco(1)` it is `deco` that is inferred here, and the kind comes from what calling it
    // gives. If that says nothing, the value of the whole expression is tried below.
    if (node.kind == NodeKind::Call) {
        FirstValue callee = infer_first_value(graph, {d.m, node.as<nodes::Call>().func},
                                              new_inference_context(graph));
        if (callee.value)
            if (std::optional<FunctionKind> k = decorator_call_chain_kind(graph, *callee.value))
                return k;
    }
    InferredValues all = infer_all_values(graph, d, new_inference_context(graph));
    for (const Value& v : all.values) {
        if (std::optional<FunctionKind> k = decorator_call_chain_kind(graph, v))
            return k;
        // Only class values go on to the ancestry test; functions and partials had their chance in
        // the call above.
        if (v.kind() != ValueKind::NodeRef || !is_classdef(graph, v.node()))
            continue;
        for (GNode ancestor : ancestor_list(graph, v.node(), true, {}))
            if (std::optional<FunctionKind> k = kind_by_ancestry(graph, ancestor))
                return k;
    }
    return std::nullopt;
}

bool is_nested_definition(NodeKind k) {
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef ||
           k == NodeKind::ClassDef || k == NodeKind::Lambda;
}

// One reverse walk of the class body: every `name = f(...)` with `f` a plain name,
// once per `name` target, nested definitions not entered.
RebindingCalls scan_rebinding_calls(const ModuleGraph& graph, GNode cls) {
    Rc<GraphModule> module = module_by_id(graph, cls.m);
    const Tree& tree = module->tree;
    RebindingCalls out;
    SmallVec<NodeId, 64> stack;
    // Children are pushed in order and popped from the back, so later statements are visited
    // first. That gives each name's list its order: `f = classmethod(f)` followed by `f =
    // staticmethod(f)` lists the staticmethod call first.
    const auto push_children = [&](NodeId n) {
        for_each_child(tree, n, [&](NodeId child) { stack.push_back(child); });
    };
    // The walk starts from the children because the class node is itself a nested definition by
    // the test below and would be skipped.
    push_children(cls.n);
    while (!stack.empty()) {
        const NodeId at = stack.back();
        stack.pop_back();
        const Node& node = tree.node(at);
        if (is_nested_definition(node.kind))
            continue;
        if (node.kind == NodeKind::Assign) {
            const auto& assign = node.as<nodes::Assign>();
            const Node& value = tree.node(assign.value);
            // Only a plain name as callee is recorded, so `f = builtins.classmethod(f)` leaves no
            // entry. Readers of the table rely on this when they dereference the callee's
            // spelling.
            if (value.kind == NodeKind::Call &&
                tree.node(value.as<nodes::Call>().func).kind == NodeKind::Name) {
                // `a = b = f(x)` files the same call under both `a` and `b`.
                for (NodeId t : assign.targets) {
                    const Node& target = tree.node(t);
                    if (target.kind == NodeKind::AssignName)
                        out[module->atom_syms.at(target.as<nodes::Name>().name)].push_back(
                            {cls.m, assign.value});
                }
            }
        }
        push_children(at);
    }
    return out;
}

Rc<const RebindingCalls> rebinding_calls_of(ModuleGraph& graph, GNode cls) {
    // The reader lives only as long as this `if`, so it is gone before the scan and before the
    // write below.
    if (auto memo = graph.class_model.rebinding_calls.read(); memo->contains(cls))
        return memo->at(cls);
    auto calls = make_rc<const RebindingCalls>(scan_rebinding_calls(graph, cls));
    graph.class_model.rebinding_calls.write()->insert_or_assign(cls, calls);
    return calls;
}

// Finds only Name nodes, at any depth: in `NotImplementedError("x")` the callee matches. The walk
// reports false when a visitor stopped it, hence the negation.
bool subtree_has_name(const ModuleGraph& graph, GNode root, std::string_view spelled) {
    Rc<GraphModule> module = module_by_id(graph, root.m);
    const Tree& tree = module->tree;
    return !walk_subtree(tree, root.n, [&](NodeId at) {
        const Node& node = tree.node(at);
        const bool named =
            node.kind == NodeKind::Name && atom_view(tree, node.as<nodes::Name>().name) == spelled;
        return named ? WalkStep::Stop : WalkStep::Descend;
    });
}

bool single_value_is_class_ref(const std::optional<Value>& v, const ModuleGraph& graph) {
    return v && v->kind() == ValueKind::NodeRef && is_classdef(graph, v->node());
}

// A base `X[...]` of the class where X is `functools.cached_property`.
bool has_cached_property_subscript_base(ModuleGraph& graph, GNode cls) {
    for (NodeId b : node_lookup::graph_node(graph, cls).as<nodes::ClassDef>().bases) {
        const Node& base = node_lookup::graph_node(graph, {cls.m, b});
        if (base.kind != NodeKind::Subscript)
            continue;
        std::optional<Value> only = infer_only_value(
            graph, {cls.m, base.as<nodes::Subscript>().value}, new_inference_context(graph));
        if (only && only->kind() == ValueKind::NodeRef &&
            node_name_string(graph, only->node()) == std::string_view("cached_property") &&
            module_by_id(graph, only->node().m)->name == "functools")
            return true;
    }
    return false;
}

// A decorator counts only when it infers to a single value and that value is a class. It then
// needs a property class among its ancestors or a subscripted `cached_property` base.
bool decorator_class_makes_property(ModuleGraph& graph, GNode f, const ContextRef& ctx) {
    for (GNode d : decorator_nodes(graph, f)) {
        std::optional<Value> only =
            infer_only_value(graph, d, ctx ? ctx : new_inference_context(graph));
        if (!single_value_is_class_ref(only, graph))
            continue;
        const GNode k = only->node();
        for (std::string_view name : kPropertyClasses)
            if (class_has_ancestor_named(graph, k, name, {}))
                return true;
        if (has_cached_property_subscript_base(graph, k))
            return true;
    }
    return false;
}

} // namespace

// The order is memo, then snapshot, then computation. The inner blocks close the memo reader and
// let go of the module before the computation, which may enter kinds in the same memo.
FunctionKind function_type(ModuleGraph& graph, GNode f) {
    {
        auto memo = graph.class_model.function_kind_memo.read();
        if (auto it = memo->find(f); it != memo->end())
            return it->second;
    }
    std::optional<FunctionKind> kind;
    {
        Rc<GraphModule> module = module_by_id(graph, f.m);
        // A snapshot without an entry for this node is no answer, and the kind is computed as for
        // any other module.
        if (const auto* facts = module->snapshot())
            if (auto it = facts->function_kinds.find(f.n); it != facts->function_kinds.end())
                kind = it->second;
    }
    if (!kind)
        kind = compute_function_type(graph, f, std::nullopt);
    // A kind entered while computing this one stays: the first answer is the memo's.
    return graph.class_model.function_kind_memo.write()->try_emplace(f, *kind).first->second;
}

FunctionKind compute_function_type(ModuleGraph& graph, GNode f, std::optional<GNode> parent) {
    const Node& node = node_lookup::graph_node(graph, f);
    if (node.kind == NodeKind::Lambda) {
        const auto& args = node_lookup::graph_node(graph, {f.m, node.as<nodes::Lambda>().args})
                               .as<nodes::Arguments>();
        // The first positional parameter, with positional-only ones ahead of ordinary ones;
        // keyword-only parameters are not considered.
        std::optional<NodeId> first;
        if (!args.posonlyargs.empty())
            first = args.posonlyargs.front();
        else if (!args.args.empty())
            first = args.args.front();
        const std::optional<GNode> lambda_parent = node_lookup::node_parent(graph, f);
        // A lambda is a method only if that parameter is spelled `self` and its parent's scope is
        // a class: `f = lambda self: 1` in a class body gives Method, `f = lambda x: 1` gives
        // Function.
        if (first && node_lookup::graph_node(graph, {f.m, *first}).kind == NodeKind::AssignName &&
            name_spelling(graph, {f.m, *first}) == std::string_view("self") && lambda_parent &&
            is_classdef(graph, node_scope(graph, *lambda_parent)))
            return FunctionKind::Method;
        return FunctionKind::Function;
    }
    if (!is_functiondef(graph, f))
        return FunctionKind::Function;
    // Used only when neither a rebinding call, a special name nor a decorator decides; it becomes
    // Method once an enclosing class is found.
    FunctionKind fallback = FunctionKind::Function;
    if (std::optional<GNode> cls = enclosing_class_frame(graph, f, parent)) {
        const std::string_view name =
            atom_view(module_by_id(graph, f.m)->tree, node.as<nodes::FunctionDef>().name);
        const SymId sym = atom_sym(graph, f.m, node.as<nodes::FunctionDef>().name);
        // Rebinding calls outrank decorators, and the last in the source is tried first. A
        // `@classmethod` function followed by `f = staticmethod(f)` is therefore a StaticMethod. A
        // call to some other name is passed over.
        for (GNode call : class_body_decorator_calls(graph, f.m, *cls, sym)) {
            const GNode func{call.m, node_lookup::graph_node(graph, call).as<nodes::Call>().func};
            if (std::optional<FunctionKind> k = kind_of_decorator_name(*name_spelling(graph, func)))
                return *k;
        }
        // These names return before the decorators are looked at, so a decorator cannot change
        // their kind.
        if (name == "__new__" || name == "__init_subclass__" || name == "__class_getitem__")
            return FunctionKind::ClassMethod;
        fallback = FunctionKind::Method;
    }
    // Decorators are tried in the order they are listed, and the first that yields a kind settles
    // it.
    for (GNode d : decorator_nodes(graph, f))
        if (std::optional<FunctionKind> k = kind_by_decorator(graph, d))
            return *k;
    return fallback;
}

std::vector<GNode> class_body_decorator_calls(ModuleGraph& graph, ModId module, GNode cls,
                                              SymId name) {
    // The calls are recorded for a class within its own module, so a class from elsewhere has none
    // to offer.
    if (cls.m != module)
        return {};
    Rc<const RebindingCalls> calls = rebinding_calls_of(graph, cls);
    auto it = calls->find(name);
    if (it == calls->end())
        return {};
    // An assignment rebinds a function only if the name's first local definition is one. A name
    // that is only ever assigned, as in a lone `f = classmethod(g)`, gives nothing.
    const std::vector<GNode> defs = local_name_definitions(graph, cls, name);
    if (defs.empty() || !is_functiondef(graph, defs.front()))
        return {};
    return it->second;
}

std::optional<FunctionKind> decorator_call_chain_kind(ModuleGraph& graph, const Value& v) {
    // Classes are turned away here; `kind_by_decorator` tests their ancestry itself.
    const bool callable = v.kind() == ValueKind::PartialFunction ||
                          (v.kind() == ValueKind::NodeRef && is_functiondef(graph, v.node()));
    if (!callable)
        return std::nullopt;
    // Only the first result of the call is judged, even when the function can return several
    // things.
    FirstValue result = first_call_result(graph, v, std::nullopt, ContextRef());
    if (!result.value)
        return std::nullopt;
    const Value& r = *result.value;
    std::optional<GNode> cls;
    // An instance and a class reference both lead to a class, and its ancestry is then the final
    // answer, even when it gives no kind.
    if (r.kind() == ValueKind::Instance || r.kind() == ValueKind::ExceptionInstance)
        cls = r.node();
    else if (r.kind() == ValueKind::NodeRef && is_classdef(graph, r.node()))
        cls = r.node();
    if (cls)
        return kind_by_ancestry(graph, *cls);
    if (r.kind() != ValueKind::NodeRef || !is_functiondef(graph, r.node()))
        return std::nullopt;
    // The call returned a function, so its own decorators decide, by plain name only: a decorator
    // that returns an inner function marked `@staticmethod` gives StaticMethod. Nothing is
    // inferred here, which keeps the chain one call deep.
    for (GNode d : decorator_nodes(graph, r.node()))
        if (node_lookup::graph_node(graph, d).kind == NodeKind::Name)
            if (std::optional<FunctionKind> k = kind_of_decorator_name(*name_spelling(graph, d)))
                return k;
    return std::nullopt;
}

std::optional<std::string> value_type_name(const ModuleGraph& graph, const Value& v) {
    if (std::optional<QualifiedNameRef> name = value_type_name_ref(graph, v))
        return name->text(graph);
    return std::nullopt;
}

// A node reference is named after the node itself and an instance after its class. The class
// `property` and an instance of it thus both give "builtins.property", and callers need not tell
// them apart.
std::optional<QualifiedNameRef> value_type_name_ref(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return std::nullopt;
    case ValueKind::NodeRef:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::BoundMethod:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return QualifiedNameRef::of_node(v.node());
    case ValueKind::Generator:
        return QualifiedNameRef::fixed(v.is_async() ? "builtins.async_generator"
                                                    : "builtins.generator");
    // Other kinds are named after their class, if `class_of_value` finds one.
    default:
        if (std::optional<GNode> cls = class_of_value(graph, v))
            return QualifiedNameRef::of_node(*cls);
        return std::nullopt;
    }
}

std::vector<std::optional<std::string>> decorator_qualified_names(ModuleGraph& graph, GNode f,
                                                                  const ContextRef& ctx) {
    std::vector<GNode> expressions = decorator_nodes(graph, f);
    // The kind is tested first because the name is read through a FunctionDef cast.
    if (is_functiondef(graph, f)) {
        if (std::optional<GNode> cls = enclosing_class_frame(graph, f, std::nullopt)) {
            const Atom name = node_lookup::graph_node(graph, f).as<nodes::FunctionDef>().name;
            const SymId sym = atom_sym(graph, f.m, name);
            for (GNode call : class_body_decorator_calls(graph, f.m, *cls, sym))
                expressions.push_back(call);
        }
    }
    std::vector<std::optional<std::string>> out;
    for (GNode e : expressions) {
        // Each inferred value adds an entry, empty ones included, so positions do not match
        // decorators: two decorators with two and one values give three entries.
        InferredValues all = infer_all_values(graph, e, ctx ? ctx : new_inference_context(graph));
        for (const Value& v : all.values)
            out.push_back(value_type_name(graph, v));
    }
    return out;
}

// Three tests in turn: full names, last name parts, then the ancestry of decorator classes. The
// first two also cover the class-body rebinding calls; the third looks at the decorators alone.
bool decorators_make_property(ModuleGraph& graph, GNode f, const ContextRef& ctx) {
    if (!is_functiondef(graph, f))
        return false;
    const std::vector<std::optional<std::string>> names = decorator_qualified_names(graph, f, ctx);
    for (const std::optional<std::string>& name : names)
        if (name && one_of(kPropertyClasses, *name))
            return true;
    for (const std::optional<std::string>& name : names) {
        if (!name)
            continue;
        // For "pkg.util.reify" the last dot is at index 8, so the text from index 9, "reify", is
        // compared. A name without a dot is compared whole.
        const std::size_t dot = name->rfind('.');
        const std::string_view last = dot == std::string::npos
                                          ? std::string_view(*name)
                                          : std::string_view(*name).substr(dot + 1);
        if (one_of(kPropertyLastNames, last))
            return true;
    }
    return decorator_class_makes_property(graph, f, ctx);
}

bool function_is_abstract(ModuleGraph& graph, GNode f, bool pass_is_abstract,
                          bool raise_is_abstract) {
    const nodes::FunctionDef* def = function_def(graph, f);
    if (!def)
        return false;
    for (GNode d : decorator_nodes(graph, f)) {
        // Only the first value of each decorator counts. One that cannot be inferred is passed
        // over, leaving the other decorators and the body to decide.
        FirstValue first = infer_first_value(graph, d, new_inference_context(graph));
        if (!first.value || first.value->is_uninferable())
            continue;
        const std::optional<std::string> name = value_type_name(graph, *first.value);
        // An empty name equals neither text, so no separate check is needed.
        if (name == "abc.abstractmethod" || name == "abc.abstractproperty")
            return true;
    }
    if (def->body.empty())
        return pass_is_abstract;
    // From here on the first statement alone decides; later ones are not looked at.
    const GNode first{f.m, def->body.front()};
    const Node& statement = node_lookup::graph_node(graph, first);
    if (statement.kind == NodeKind::Raise) {
        if (raise_is_abstract)
            return true;
        // Without `raise_is_abstract` the raised expression must mention `NotImplementedError`:
        // `raise NotImplementedError("x")` counts, while `raise ValueError()` and a bare `raise`
        // do not.
        const std::optional<NodeId> exc = statement.as<nodes::Raise>().exc;
        return exc && subtree_has_name(graph, {f.m, *exc}, "NotImplementedError");
    }
    return statement.kind == NodeKind::Pass && pass_is_abstract;
}

bool function_is_generator(const ModuleGraph& graph, GNode f) {
    const nodes::FunctionDef* def = function_def(graph, f);
    if (!def)
        return false;
    Rc<GraphModule> module = module_by_id(graph, f.m);
    const Tree& tree = module->tree;
    const auto yields = [&](NodeId at) {
        const NodeKind kind = tree.node(at).kind;
        if (kind == NodeKind::Yield || kind == NodeKind::YieldFrom)
            return WalkStep::Stop;
        // A `yield` inside a nested function or lambda makes that one a generator, not `f`, so
        // their subtrees are skipped.
        if (kind == NodeKind::FunctionDef || kind == NodeKind::AsyncFunctionDef ||
            kind == NodeKind::Lambda)
            return WalkStep::Skip;
        return WalkStep::Descend;
    };
    // Walking the body statements one by one leaves out `f`'s decorators and parameter defaults. A
    // walk that reports false was stopped by a `yield`.
    for (NodeId statement : def->body)
        if (!walk_subtree(tree, statement, yields))
            return true;
    return false;
}

} // namespace vexorin
